// Receptions for the logging programs listeners use: one ADIF record (ADI, the tagged text) a reception,
// marked as a listener's (SWL Y). The statement's rows are a record's columns followed by the reception's
// (receptionColumns()); each row is written as it comes.
//
// ADI's plain fields hold ASCII; the log's texts are mostly Russian, and the logging programs read UTF-8 in
// them (there is no other place for them in ADI). A field's length is counted in characters, as those
// readers count it, so a reader that counts bytes still finds the next '<' and loses nothing of ASCII.

#include "adifmodes.h"
#include "filesink.h"
#include "writers.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <sqlite3.h>

namespace exchange {

namespace {

// Where the reception's columns stand after the record's.
enum ReceptionColumn { kUtc, kLevel, kReport, kPlace, kNote, kFrequency, kMode };

QString megahertz(double hertz)
{
    // Whole hertz: six decimals of megahertz.
    return QString::number(hertz / 1e6, 'f', 6);
}

class AdifWriter final : public Writer {
public:
    explicit AdifWriter(const QString& path) : m_out(path)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QString head = QStringLiteral("Receptions of radiolog\n");
        field(head, "ADIF_VER", QStringLiteral("3.1.0"));
        field(head, "PROGRAMID", QStringLiteral("radiolog"));
        field(head, "CREATED_TIMESTAMP", now.toString(QStringLiteral("yyyyMMdd HHmmss")));
        head += QStringLiteral("<EOH>\n");
        m_out.write(head);
    }

    void add(const Row& row) override
    {
        sqlite3_stmt* s = row.statement();
        const int at = row.end();
        const auto text = [&](int column) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
            return t ? QString::fromUtf8(t, sqlite3_column_bytes(s, column)).trimmed() : QString();
        };
        const auto logText = [&](const char* name) {
            for (int c = 2; c < kColumnCount; ++c) {
                if (qstrcmp(columnName(c), name) == 0) {
                    const std::string_view t = row.utf8(c);
                    return QString::fromUtf8(t.data(), qsizetype(t.size())).trimmed();
                }
            }
            return QString();
        };
        QString out;
        field(out, "SWL", QStringLiteral("Y"));
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(s, at + kUtc), Qt::UTC);
        field(out, "QSO_DATE", utc.toString(QStringLiteral("yyyyMMdd")));
        field(out, "TIME_ON", utc.toString(QStringLiteral("HHmmss")));
        // The frequency the receiver was on, else the record's; the station's own transmit frequency when the
        // record has one apart.
        const bool tuned = sqlite3_column_type(s, at + kFrequency) != SQLITE_NULL;
        const std::optional<double> received = tuned
                                                   ? std::optional(sqlite3_column_double(s, at + kFrequency))
                                               : row.isNull(0) ? std::nullopt
                                                               : std::optional(row.number(0));
        const std::optional<double> sent = row.isNull(1) ? received : std::optional(row.number(1));
        if (sent)
            field(out, "FREQ", megahertz(*sent));
        if (received)
            field(out, "FREQ_RX", megahertz(*received));
        QString mode = text(at + kMode);
        if (mode.isEmpty())
            mode = logText("mode");
        const AdifMode adif = adifMode(mode);
        if (!adif.mode.isEmpty())
            field(out, "MODE", adif.mode);
        if (!adif.submode.isEmpty())
            field(out, "SUBMODE", adif.submode);
        const QStringList calls = logText("call").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!calls.isEmpty())
            field(out, "CALL", calls.first().trimmed());
        if (const QString name = logText("pr"); !name.isEmpty())
            field(out, "NAME", name);
        if (const QString origin = logText("qth"); !origin.isEmpty())
            field(out, "QTH", origin);
        QString place = text(at + kPlace);
        if (place.isEmpty())
            place = logText("qth_rx");
        if (!place.isEmpty())
            field(out, "MY_CITY", place);
        const QString report = text(at + kReport);
        if (!report.isEmpty())
            field(out, "RST_RCVD", report);
        if (sqlite3_column_type(s, at + kLevel) != SQLITE_NULL)
            field(out, "APP_RADIOLOG_LEVEL:N",
                  QString::number(sqlite3_column_double(s, at + kLevel), 'g', 6));
        // What ADIF has no field of its own for: every call sign, the service, a modulation it has no name
        // for, the report's kind.
        QStringList comment;
        if (const QString note = text(at + kNote); !note.isEmpty())
            comment << note;
        if (!report.isEmpty())
            comment << (report.size() == 5 ? QStringLiteral("SINPO ") : QStringLiteral("SIO ")) + report;
        if (adif.mode.isEmpty() && !mode.isEmpty())
            comment << mode;
        if (calls.size() > 1) {
            QStringList all;
            for (const QString& c : calls)
                all << c.trimmed();
            comment << all.join(QStringLiteral(", "));
        }
        if (const QString service = logText("sl"); !service.isEmpty())
            comment << service;
        if (!comment.isEmpty())
            field(out, "COMMENT", comment.join(QStringLiteral("; ")));
        if (const QString description = logText("comment"); !description.isEmpty())
            field(out, "NOTES", description);
        out += QStringLiteral("<EOR>\n");
        m_out.write(out);
        ++m_report.records;
    }

    WriteReport finish() override
    {
        m_out.finish();
        return m_report;
    }

private:
    // `name` may carry the type after a colon (an application's field: "APP_RADIOLOG_LEVEL:N").
    static void field(QString& out, const char* name, const QString& value)
    {
        // Line ends inside a text as ADIF has them; the length is in characters (see above).
        QString v = value;
        v.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        const QLatin1String full(name);
        const qsizetype typed = full.indexOf(QLatin1Char(':'));
        const QLatin1String field = typed < 0 ? full : full.left(typed);
        const QLatin1String type = typed < 0 ? QLatin1String() : full.mid(typed);
        out += QLatin1Char('<') + field + QLatin1Char(':') + QString::number(v.toUcs4().size()) + type +
               QLatin1Char('>') + v + QLatin1Char(' ');
    }

    FileSink m_out;
    WriteReport m_report;
};

} // namespace

QString receptionColumns(const QString& prefix)
{
    QStringList columns;
    for (const char* c : {"utc", "level", "sinpo", "place", "note", "freq", "mode"})
        columns << prefix + QLatin1String(c);
    return columns.join(QStringLiteral(", "));
}

std::unique_ptr<Writer> makeAdifWriter(const QString& path)
{
    return std::make_unique<AdifWriter>(path);
}

} // namespace exchange
