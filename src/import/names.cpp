#include "names.h"

#include "query.h"

#include <QStringList>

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

QString bookmarkName(const Record& record)
{
    const QString owner = record.pr.trimmed();
    const QString call = firstLine(record.call);
    QString name;
    if (!owner.isEmpty() && !call.isEmpty())
        name = owner + QLatin1Char(' ') + call;
    else if (!owner.isEmpty())
        name = owner;
    else if (!call.isEmpty())
        name = call;
    else if (!record.qth.trimmed().isEmpty())
        name = record.qth.trimmed();
    else if (record.freqRx)
        name = data::formatReal(*record.freqRx / 1000) + QStringLiteral(" кГц");
    else
        name = QStringLiteral("без названия");
    return name;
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

QString exportedName(Format format, const Record& record, bool* renamed)
{
    // Gqrx has no escaping: its field separator is replaced too.
    const QStringView forbidden = format == Format::Gqrx ? QStringView(u";") : QStringView();
    const QChar replacement = format == Format::Gqrx ? QLatin1Char(',') : QLatin1Char(' ');
    return replaceForbidden(bookmarkName(record), forbidden, replacement, renamed);
}

QString gqrxTag(const QString& service, bool* renamed)
{
    return replaceForbidden(service.trimmed(), u";,", QLatin1Char('/'), renamed);
}

QString serviceFromGqrxTags(const QString& field)
{
    QStringList tags;
    for (const QString& tag : field.split(QLatin1Char(','))) {
        const QString t = tag.trimmed();
        if (!t.isEmpty() && t.compare(QStringLiteral("Untagged"), Qt::CaseInsensitive) != 0)
            tags << t;
    }
    return tags.join(QStringLiteral(", "));
}

QString UniqueNames::take(const QString& name)
{
    if (!m_taken.contains(name)) {
        m_taken.insert(name);
        return name;
    }
    // A number already given to this name, or a name that happens to look like one, is passed over; each
    // is passed over once, since the next number is remembered.
    int& next = m_next[name];
    if (next < 2)
        next = 2;
    QString candidate;
    do
        candidate = name + QStringLiteral(" (%1)").arg(next++);
    while (m_taken.contains(candidate));
    m_taken.insert(candidate);
    return candidate;
}

} // namespace exchange
