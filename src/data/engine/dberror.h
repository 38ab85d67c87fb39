#pragma once

#include <QString>
#include <stdexcept>

struct sqlite3;

namespace data {

// The one exception type of the data layer. `message()` is what the user reads; `statement()` is the
// SQL text that failed (kept for tests and diagnostics, shown only where it helps); `code()` is the
// engine's extended result code, or 0 for errors raised by this layer itself.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, const QString& statement = {}, int code = 0);

    // Builds the error from the engine's last message on `db`, translated for the user where the
    // engine's wording is known; the engine's own text is kept in brackets.
    static DbError fromEngine(sqlite3* db, int rc, const QString& statement = {});

    // The same error with words around its message that say what was being done.
    DbError within(const QString& before, const QString& after = {}) const;

    const QString& message() const { return m_message; }
    const QString& statement() const { return m_statement; }
    int code() const { return m_code; }

private:
    QString m_message;
    QString m_statement;
    int m_code;
};

// The engine's English wording turned into a sentence a user of this program can act on.
QString explainEngineMessage(int rc, const QString& engineMessage);
// The same for a call that failed with `systemError` as errno (a size limit on files is said as such).
QString explainEngineMessage(int rc, const QString& engineMessage, int systemError);

} // namespace data
