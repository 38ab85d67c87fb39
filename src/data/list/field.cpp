/*
 * Keeps one query column's label, width and visibility, and has the query signal each set, even to
 * the same value. Values are not held here: reads and writes go to the query by column index.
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
    // NULL reads as 0 here; isNull() tells it from a stored 0.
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
        // Any other type goes through its text: " 42 " gives 42, while "4.5" or blank text throws.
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

} // namespace data
