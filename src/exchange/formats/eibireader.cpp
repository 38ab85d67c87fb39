#include "exchangeerror.h"
#include "readers.h"
#include "textinput.h"

#include <QStringList>
#include <cmath>

namespace exchange {

namespace {

constexpr int kFields = 11;

const char* const kUtf8 = "UTF-8";
const char* const kLatin1 = "Latin-1";

} // namespace

QString eibiEncoding(const QByteArray& bytes)
{
    return QString::fromLatin1(isUtf8(withoutBom(bytes)) ? kUtf8 : kLatin1);
}

// The EiBi schedule: Latin-1 or UTF-8 (see eibiEncoding), ';'-separated with no quoting, a header line,
// eleven fields a line. The station is the owner (pr), the country and transmitter site the place (qth);
// language, time, days and target area go into the description, as before, and the slot (hours, days,
// dates, language, target, site, persistence) into the record's times on air.
void readEibi(const QByteArray& bytes, const QString& fileName, const RecordSink& take)
{
    const std::string_view text = withoutBom(bytes);
    const bool utf8 = isUtf8(text);
    if (trimmed(text).empty())
        throw ExchangeError(fileName, 0, QStringLiteral("файл пуст, добавлять нечего."));
    const QString service = QStringLiteral("радиовещание");
    forEachLine(text, [&](qint64 line, std::string_view raw) {
        if (line == 1) {
            if (!raw.starts_with("kHz"))
                throw ExchangeError(
                    fileName, line,
                    QStringLiteral("первая строка расписания EiBi — заголовок, начинающийся с «kHz:»."));
            return;
        }
        if (trimmed(raw).empty())
            return;
        // No field of a line is longer than the line.
        if (tooLongForValue(qint64(raw.size())))
            refuseLongValue(qint64(raw.size()), fileName, line, QStringLiteral("строка"));
        const QString decoded = utf8 ? fromUtf8(raw) : QString::fromLatin1(raw.data(), qsizetype(raw.size()));
        QStringList f = decoded.split(QLatin1Char(';'));
        if (f.size() == kFields + 1 && f.last().trimmed().isEmpty())
            f.removeLast();
        if (f.size() != kFields)
            throw ExchangeError(
                fileName, line,
                QStringLiteral("полей %1, а в строке расписания EiBi их %2.").arg(f.size()).arg(kFields));
        for (QString& s : f)
            s = s.trimmed();
        const QByteArray khz = f[0].toLatin1();
        const std::optional<double> frequency = parseFrequency(
            std::string_view(khz.constData(), size_t(khz.size())), 1e3, fileName, line, "частота в кГц");
        if (!frequency)
            throw ExchangeError(fileName, line, QStringLiteral("нет частоты."));
        Record r;
        r.line = line;
        r.freqRx = std::round(*frequency);
        r.pr = f[4];
        r.qth = f[7].isEmpty() ? f[3] : f[3] + QStringLiteral(", ") + f[7];
        r.sl = service;
        QStringList about;
        about << QStringLiteral("время %1 UTC").arg(f[1]);
        about << (f[2].isEmpty() ? QStringLiteral("ежедневно") : QStringLiteral("дни %1").arg(f[2]));
        if (!f[5].isEmpty())
            about << QStringLiteral("язык %1").arg(f[5]);
        if (!f[6].isEmpty())
            about << QStringLiteral("зона %1").arg(f[6]);
        r.comment = about.join(QStringLiteral("; "));
        if (const std::optional<data::Schedule> when = data::parseSchedule(f[1], f[2], f[9], f[10]))
            r.onAir.push_back(data::Slot{*when, f[5], f[6], f[7], f[8].isEmpty() ? -1 : f[8].toInt()});
        take(r);
    });
}

} // namespace exchange
