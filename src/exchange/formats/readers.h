#pragma once

// Readers of list files into records for the log. Each takes the whole file and its name (for messages),
// hands each record to `take` as it reads it, and throws ExchangeError naming the line of the first fault.
// Nothing but the file and the record at hand is held, so memory follows the file's size.

#include "format.h"
#include "record.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class QIODevice;

namespace exchange {

using RecordSink = std::function<void(const Record&)>;

void forEachRecord(Format format, const QByteArray& bytes, const QString& fileName, const RecordSink& take);
// Every record of the file, for callers that want them all at once.
std::vector<Record> readRecords(Format format, const QByteArray& bytes, const QString& fileName);

void readCsv(const QByteArray& bytes, const QString& fileName, const RecordSink& take);
// Our CSV streamed from `file` (seekable, from where it stands): memory holds a piece of it, not the whole.
void readCsv(QIODevice& file, const QString& fileName, const RecordSink& take);
void readXlsx(const QByteArray& bytes, const QString& fileName, const RecordSink& take);
void readSdrpp(const QByteArray& bytes, const QString& fileName, const RecordSink& take);
void readSdrsharp(const QByteArray& bytes, const QString& fileName, const RecordSink& take);
void readGqrx(const QByteArray& bytes, const QString& fileName, const RecordSink& take);
void readChirp(const QByteArray& bytes, const QString& fileName, const RecordSink& take);
void readEibi(const QByteArray& bytes, const QString& fileName, const RecordSink& take);

// EiBi publishes its files in Latin-1, but users save them again in UTF-8: a file that is valid UTF-8
// throughout is read as UTF-8, any other as Latin-1. The name of the encoding chosen.
QString eibiEncoding(const QByteArray& bytes);

} // namespace exchange
