#pragma once

#include "receptions.h"
#include "scheduletable.h"
#include "schema.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <string_view>

namespace exchange {

// One observation on its way between the log and a list file. A null text or an empty frequency is a
// value the record does not have (NULL in the log).
struct Record {
    std::optional<double> freqRx;
    std::optional<double> freqTx;
    QString data;
    QString qthRx;
    QString mode;
    QString qth;
    QString sl;
    QString pr;
    QString type;
    QString call;
    QString comment;
    QString none;
    QList<data::Slot> onAir; // its times on air (the schedule table's rows), none when not said
    // What the file said that the log has no column for, by the peer's own names (CHIRP's Tone, SDR#'s
    // Shift): kept beside the record and written back when it goes out in the same format.
    QList<std::pair<QString, QString>> kept;
    QList<data::Reception> receptions; // by time, without their keys; none when not said
    qint64 line = 0;                   // where the record stands in its file, for messages
};

// The value the record kept of `name` in the format it came from; `otherwise` when it kept none.
inline QString keptValue(const Record& record, const QString& name, const QString& otherwise = {})
{
    for (const auto& [n, v] : record.kept) {
        if (n == name)
            return v;
    }
    return otherwise;
}

inline bool hasKept(const Record& record, const QString& name)
{
    for (const auto& field : record.kept) {
        if (field.first == name)
            return true;
    }
    return false;
}

// The log's columns other than the key, in table order; the first two are the frequencies.
inline constexpr int kColumnCount = data::kLogColumnCount - 1;
const char* columnName(int column);
// Every column's name in table order, joined by ", ", each behind `prefix` (such as "log.").
QString columnList(const QString& prefix = {});
// The text member of `column` (nullptr for the two frequencies).
QString Record::*textColumn(int column);

// A record's texts in UTF-8 by column, as the engine takes them; empty for the frequencies and for the
// texts the record does not have.
using Utf8Texts = std::array<std::string_view, kColumnCount>;

} // namespace exchange
