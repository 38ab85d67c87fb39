/*
 * Presents one column of a query: display settings are kept here, while data is read and written
 * through m_query by m_index, so no value is cached. Each display setter stores its setting and
 * then emits the query's fieldsChanged(), even if nothing differs. The typed readers build on
 * value(), and formatReal() gives real numbers their text.
 */
#include "dberror.h"
#include "query.h"

#include <charconv>
#include <cmath>

namespace data {

void Field::setDisplayLabel(const QString& label)
{
    m_label = label;
    emit m_query->fieldsChanged();
}

void Field::setDisplayWidth(int characters)
{
    m_width = characters;
    emit m_query->fieldsChanged();
}

void Field::setVisible(bool visible)
{
    m_visible = visible;
    emit m_query->fieldsChanged();
}

QVariant Field::value() const
{
    return m_query->currentValue(m_index);
}

bool Field::isNull() const
{
    return value().isNull();
}

QString Field::asString() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return formatReal(v.toDouble());
    return v.toString();
}

qint64 Field::asInteger() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double:
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        return qint64(std::llround(v.toDouble()));
    default: {
        bool ok = false;
        // The text " 42 " gives 42, while "4.5" or an empty text throws.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw DbError(
                QStringLiteral("Значение «%1» поля %2 не является целым числом.").arg(v.toString(), m_name));
        return n;
    }
    }
}

void Field::setValue(const QVariant& value)
{
    m_query->setValue(m_index, value);
}

QString formatReal(double value)
{
    if (isSmallIntegral(value))
        return QString::number(qint64(value));
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    char buf[400];
    // Without a precision, to_chars writes the fewest digits that read back as the same double, so
    // 0.1 stays 0.1.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(buf, r.ptr - buf);
}

} // namespace data
