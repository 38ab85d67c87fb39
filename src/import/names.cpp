#include "names.h"

#include "query.h"

namespace exchange {

namespace {

QString firstLine(const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            return t;
    }
    return {};
}

} // namespace

QString memoryName(const Record& record)
{
    const QString owner = record.pr.trimmed();
    const QString call = firstLine(record.call);
    if (!owner.isEmpty() && !call.isEmpty())
        return owner + QLatin1Char(' ') + call;
    if (!owner.isEmpty())
        return owner;
    if (!call.isEmpty())
        return call;
    return record.qth.trimmed();
}

QString bookmarkName(const Record& record)
{
    const QString name = memoryName(record);
    if (!name.isEmpty())
        return name;
    if (record.freqRx)
        return data::formatReal(*record.freqRx / 1000) + QStringLiteral(" кГц");
    return QStringLiteral("без названия");
}

QString replaceForbidden(const QString& text, QStringView forbidden, QChar replacement, bool* changed)
{
    QString result = text;
    for (QChar& c : result) {
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
            *changed = true;
        } else if (forbidden.contains(c)) {
            c = replacement;
            *changed = true;
        }
    }
    return result;
}

QString UniqueNames::take(const QString& name)
{
    QString candidate = name;
    for (int n = 2; m_taken.contains(candidate); ++n)
        candidate = name + QStringLiteral(" (%1)").arg(n);
    m_taken.insert(candidate);
    return candidate;
}

} // namespace exchange
