#include "record.h"

#include <QStringList>

namespace exchange {

namespace {

struct Column {
    const char* name;
    QString Record::*text;
};

const Column kColumns[kColumnCount] = {
    {"freq_rx", nullptr},       {"freq_tx", nullptr},          {"data", &Record::data},
    {"qth_rx", &Record::qthRx}, {"mode", &Record::mode},       {"qth", &Record::qth},
    {"sl", &Record::sl},        {"pr", &Record::pr},           {"type", &Record::type},
    {"call", &Record::call},    {"comment", &Record::comment}, {"none", &Record::none},
};

} // namespace

const char* columnName(int column)
{
    return kColumns[column].name;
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
    return kColumns[column].text;
}

} // namespace exchange
