#include "record.h"

#include <QStringList>

namespace exchange {

namespace {

// The text member of each column; nullptr for the two frequencies.
QString Record::*const kTexts[kColumnCount] = {
    nullptr,     nullptr,     &Record::data, &Record::qthRx, &Record::mode,    &Record::qth,
    &Record::sl, &Record::pr, &Record::type, &Record::call,  &Record::comment, &Record::none,
};

} // namespace

const char* columnName(int column)
{
    return data::kLogColumns[column + 1]; // past the key
}

QString columnList(const QString& prefix)
{
    QStringList names;
    for (int c = 0; c < kColumnCount; ++c)
        names << prefix + QString::fromLatin1(columnName(c));
    return names.join(QStringLiteral(", "));
}

QString Record::*textColumn(int column)
{
    return kTexts[column];
}

} // namespace exchange
