/*
 * Turns table rows into log records, whether their fields are UTF-8 bytes or QStrings. The first
 * row fills m_columns with the log column of each field, and later rows are read against that list
 * by position, so the header must come first and one object serves one table. Both kinds of row
 * end in takeRow, which reaches the text through two small wrappers with the same methods. Dates
 * are normalised and receptions go through a strict JSON reader; times on air or receptions that
 * cannot be read throw before the row's record reaches the sink.
 */
#include "tablerecords.h"

#include "exchangeerror.h"
#include "textinput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace exchange {

namespace {

// A field as bytes (for names and numbers) and as the log's text.
struct Utf8Field {
    // Only a view: the string it was made from must outlive the wrapper.
    std::string_view bytes;
    explicit Utf8Field(const std::string& f) : bytes(f) {}
    std::string_view utf8() const { return bytes; }
    bool empty() const { return bytes.empty(); }
    QString text() const { return fromUtf8(bytes); }
};

// The counterpart for a QString, held by reference. UTF-8 is made only when asked for, so a plain
// text column costs no conversion.
struct SharedField {
    const QString& value;
    QByteArray utf8Bytes;
    explicit SharedField(const QString& f) : value(f) {}
    std::string_view utf8()
    {
        // The returned view points into this buffer, so it is good only while the wrapper lives
        // and until the next call of utf8().
        utf8Bytes = value.toUtf8();
        return std::string_view(utf8Bytes.constData(), size_t(utf8Bytes.size()));
    }
    bool empty() const { return value.isEmpty(); }
    QString text() const { return value; }
};

Utf8Field fieldOf(const std::string& f)
{
    return Utf8Field(f);
}
// The overload is picked by the field's type, which lets takeRow be written once for both kinds of
// row.
SharedField fieldOf(const QString& f)
{
    return SharedField(f);
}

// A date alone, or a date and a time other than midnight, as the log stores them (ASCII digits only).
bool isStoredDate(QStringView text)
{
    // 10 characters are a date such as 2024-12-31, 19 a date with a time such as 2024-12-31
    // 23:59:00.
    if (text.size() != 10 && text.size() != 19)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Gives the separator required at this position, or 0 where a digit must stand. A T at
        // position 10 therefore fails and sends the text on to the pattern in logDate. Only the
        // shape is checked, not the calendar.
        const char16_t sign = i == 4 || i == 7 ? u'-' : i == 10 ? u' ' : i == 13 || i == 16 ? u':' : 0;
        if (sign ? c != sign : c < u'0' || c > u'9')
            return false;
    }
    // Midnight is turned down although well formed, so that logDate goes on and cuts it to the
    // date alone.
    return text.size() == 10 || text.sliced(11) != u"00:00:00";
}

// The receptions of the column receptions, as the export writes them; nullopt with `why` when unfit.
std::optional<QList<data::Reception>> parseReceptions(const QString& text, QString& why)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        why = QStringLiteral("это не массив JSON");
        return std::nullopt;
    }
    static const QStringList known = {
        QStringLiteral("utc"),  QStringLiteral("level"), QStringLiteral("sinpo"), QStringLiteral("place"),
        QStringLiteral("note"), QStringLiteral("freq"),  QStringLiteral("mode")};
    QList<data::Reception> found;
    const QJsonArray all = document.array();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString which = QStringLiteral("у приёма %1 ").arg(i + 1);
        if (!all[i].isObject()) {
            why = which + QStringLiteral("не объект");
            return std::nullopt;
        }
        const QJsonObject o = all[i].toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            // An unknown key refuses the whole column, so a misspelt field is reported instead of
            // being silently lost.
            if (!known.contains(it.key())) {
                why = which +
                      QStringLiteral("поле «%1», а приём знает %2").arg(it.key().left(30), known.join(u", "));
                return std::nullopt;
            }
        }
        data::Reception r;
        // A missing utc gives an undefined value, whose toString() is empty and makes an invalid
        // time, so the check below covers that case too.
        const QJsonValue utc = o.value(u"utc");
        r.utc = QDateTime::fromString(utc.toString(), Qt::ISODate);
        // A time without its zone would be taken for the local one: the column says which.
        if (!utc.isString() || !r.utc.isValid() || r.utc.timeSpec() == Qt::LocalTime) {
            why = which + QStringLiteral("нет времени utc с поясом (ГГГГ-ММ-ДДTЧЧ:ММ:ССZ)");
            return std::nullopt;
        }
        // Brings any offset to UTC in whole seconds: 06:19:00+03:00 becomes 03:19:00Z.
        r.utc = QDateTime::fromSecsSinceEpoch(r.utc.toSecsSinceEpoch(), Qt::UTC);
        // Pairs each JSON name with the member it fills. An absent or null field keeps the
        // member's default, while a number in quotes is refused.
        for (const auto& [name, number] : {std::pair{u"level", &r.level}, std::pair{u"freq", &r.frequency}}) {
            const QJsonValue v = o.value(name);
            if (v.isUndefined() || v.isNull())
                continue;
            if (!v.isDouble()) {
                why = which + QStringLiteral("%1 не число").arg(QStringView(name));
                return std::nullopt;
            }
            *number = v.toDouble();
        }
        for (const auto& [name, member] : {std::pair{u"sinpo", &r.report}, std::pair{u"place", &r.place},
                                           std::pair{u"note", &r.note}, std::pair{u"mode", &r.mode}}) {
            const QJsonValue v = o.value(name);
            if (v.isUndefined() || v.isNull())
                continue;
            if (!v.isString()) {
                why = which + QStringLiteral("%1 не текст").arg(QStringView(name));
                return std::nullopt;
            }
            *member = v.toString();
        }
        if (!data::isReport(r.report)) {
            why = which + QStringLiteral("оценка «%1» — не SINPO (пять цифр от 1 до 5) и не SIO (три)")
                              .arg(r.report.left(10));
            return std::nullopt;
        }
        found << r;
    }
    // An empty array gives an empty list, which differs from nullopt, the sign of unfit text.
    return found;
}

} // namespace

// Spreadsheets and other programs write ISO dates with a T before the time
// (2024-12-31T23:59:00) and often without seconds; both mean the log's 2024-12-31 23:59:00, and a time of
// midnight the date alone, as the editor stores it. Any other text is left for the log to judge.
QString logDate(const QString& text)
{
    // Most dates come as the log keeps them; the pattern would give those back unchanged.
    if (isStoredDate(text))
        return text;
    // Group 1 is the date, 2 the hours and minutes, 3 the optional seconds with their colon.
    // 2024-12-31T23:59 becomes 2024-12-31 23:59:00, and 2024-12-31T00:00 becomes 2024-12-31. A
    // zone or fractions of a second do not match, and such text is returned as it came.
    static const QRegularExpression iso(
        QStringLiteral("^\\s*(\\d{4}-\\d{2}-\\d{2})[T ](\\d{2}:\\d{2})(:\\d{2})?\\s*$"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return text;
    const QString time = m.captured(2) + (m.capturedLength(3) ? m.captured(3) : QStringLiteral(":00"));
    return time == QStringLiteral("00:00:00") ? m.captured(1) : m.captured(1) + QLatin1Char(' ') + time;
}

// Searches the header's list backwards, from log column to field: with m_columns holding 2, 0,
// fieldOf(0) is 1 and fieldOf(1) is -1.
int TableRecords::fieldOf(int column) const
{
    const auto it = std::find(m_columns.begin(), m_columns.end(), column);
    return it == m_columns.end() ? -1 : int(it - m_columns.begin());
}

void TableRecords::take(const CsvRecord& row)
{
    takeRow(row.line, row.fields);
}

void TableRecords::take(qint64 line, const std::vector<QString>& fields)
{
    takeRow(line, fields);
}

// An empty m_columns marks the row as the header. A row without fields leaves it empty, so the
// next row is then taken as the header.
template <typename Field> void TableRecords::takeRow(qint64 line, const std::vector<Field>& fields)
{
    if (m_columns.empty()) {
        for (const Field& f : fields) {
            // The namespace is spelt out because the member fieldOf(int) hides the free functions.
            // The wrapper needs a name of its own, as the view below may point into its buffer.
            auto field = exchange::fieldOf(f);
            const std::string_view name = trimmed(field.utf8());
            // Here -2 stands for a name not yet recognised and -1 for the key, which is accepted
            // but not read. The loop below runs only while the value is still -2. Names are
            // compared exactly, case included, after trimming.
            int column = name == "k"            ? -1
                         : name == "on_air"     ? kOnAirField
                         : name == "receptions" ? kReceptionsField
                                                : -2;
            for (int c = 0; c < kColumnCount && column == -2; ++c) {
                if (name == columnName(c))
                    column = c;
            }
            if (column == -2)
                throw ExchangeError(
                    m_fileName, line,
                    QStringLiteral("в заголовке столбец «%1», а в журнале такого нет (есть: %2).")
                        .arg(fromUtf8(name.substr(0, 60)),
                             columnList() + QStringLiteral(", on_air, receptions")));
            // on_air and receptions are covered too, as their numbers are positive; a repeated k
            // is let through because its fields are not read.
            if (column >= 0 && fieldOf(column) >= 0)
                throw ExchangeError(
                    m_fileName, line,
                    QStringLiteral("столбец «%1» назван в заголовке дважды.").arg(fromUtf8(name)));
            m_columns.push_back(column);
        }
        return;
    }
    // Fields are matched to columns by position alone, so a missing or extra one could shift
    // values into the wrong columns.
    if (fields.size() != m_columns.size())
        throw ExchangeError(
            m_fileName, line,
            QStringLiteral("полей %1, а в заголовке столбцов %2.").arg(fields.size()).arg(m_columns.size()));
    Record r;
    r.line = line;
    // The key's -1 fits none of the branches and is passed over. Outside the two frequencies an
    // empty field is skipped, leaving the Record's default in place.
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const int c = m_columns[i];
        auto value = exchange::fieldOf(fields[i]);
        if (c == 0)
            r.freqRx = parseFrequency(value.utf8(), 1, m_fileName, line, "частота приёма freq_rx");
        else if (c == 1)
            r.freqTx = parseFrequency(value.utf8(), 1, m_fileName, line, "частота передачи freq_tx");
        else if (c == 2 && !value.empty())
            r.data = logDate(value.text());
        else if (c == kOnAirField && !value.empty()) {
            const std::optional<QList<data::Slot>> times = data::parseSlotsText(value.text());
            if (!times)
                throw ExchangeError(
                    m_fileName, line,
                    QStringLiteral("время в эфире on_air «%1» не читается: пишется как 0600-0700 "
                                   "Mo-Fr, несколько — через «;».")
                        .arg(value.text().left(60)));
            r.onAir = *times;
        } else if (c == kReceptionsField && !value.empty()) {
            QString why;
            const std::optional<QList<data::Reception>> receptions = parseReceptions(value.text(), why);
            if (!receptions)
                throw ExchangeError(
                    m_fileName, line,
                    QStringLiteral("приёмы receptions «%1» не читаются: %2; пишутся массивом JSON, как "
                                   "[{\"utc\":\"2027-01-04T06:19:00Z\",\"level\":-12,\"sinpo\":\"45444\","
                                   "\"place\":\"Москва\"}].")
                        .arg(value.text().left(60), why));
            r.receptions = *receptions;
        } else if (c > 2 && c < kColumnCount && !value.empty())
            r.*textColumn(c) = value.text();
    }
    // Reached only when the whole row has been read, so a row that throws gives no partial record.
    // The sink is held by reference and must outlive this object.
    m_sink(r);
}

} // namespace exchange
