#pragma once

// Readers of list files into records for the log. Each takes the whole file and its name (for messages)
// and throws ToolError naming the line of the first fault; nothing is returned from a file with a fault.

#include "format.h"
#include "record.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace exchange {

std::vector<Record> readRecords(Format format, const QByteArray& bytes, const QString& fileName);

std::vector<Record> readCsv(const QByteArray& bytes, const QString& fileName);
std::vector<Record> readXlsx(const QByteArray& bytes, const QString& fileName);
std::vector<Record> readSdrpp(const QByteArray& bytes, const QString& fileName);
std::vector<Record> readSdrsharp(const QByteArray& bytes, const QString& fileName);
std::vector<Record> readGqrx(const QByteArray& bytes, const QString& fileName);
std::vector<Record> readChirp(const QByteArray& bytes, const QString& fileName);
std::vector<Record> readEibi(const QByteArray& bytes, const QString& fileName);

// EiBi publishes its files in Latin-1, but users save them again in UTF-8: a file that is valid UTF-8
// throughout is read as UTF-8, any other as Latin-1. The name of the encoding chosen.
QString eibiEncoding(const QByteArray& bytes);

} // namespace exchange
