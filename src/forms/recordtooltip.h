#pragma once

// The tooltip of a row of the main list: what of the record the list does not show (date, modulation,
// type, service, call signs, description), under the editor's captions. It is read by key when the view
// asks for it, one indexed read with a statement kept prepared.

#include <QString>
#include <memory>

struct sqlite3;

namespace data {
class Statement;
}

namespace forms {

class RecordToolTip {
public:
    RecordToolTip();
    ~RecordToolTip();
    RecordToolTip(const RecordToolTip&) = delete;
    RecordToolTip& operator=(const RecordToolTip&) = delete;

    // The record's lines "Caption: text", the empty ones left out; empty when the record is gone or has
    // none of them.
    QString text(sqlite3* db, qint64 key);
    // Drops the statement: the list was opened anew, maybe over another connection.
    void forget();

private:
    std::unique_ptr<data::Statement> m_read;
    sqlite3* m_db = nullptr;
};

} // namespace forms
