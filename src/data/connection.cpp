/*
 * Turns a connection string into an open SQLite handle and keeps the queries that run on it
 * informed. open() takes the file's path from the string, looks at the path and the first bytes
 * itself so that each kind of failure gets its own message, and only then hands the file to the
 * engine. Queries join through attach() and are held as plain pointers: they hear of each row
 * written, are closed before the handle goes, and lose their back pointer when the connection
 * dies. A Transaction borrows the same handle, so it must end before close().
 */
#include "connection.h"

#include "dberror.h"
#include "query.h"
#include "sqlfunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>

namespace data {

namespace {

enum class FileKind { Sqlite, Empty, OldEngine, Other };

// Expects the file's first bytes, 19 or more where the file has them: the longest test here reads
// offsets 4 to 18. A shorter head is simply cut by mid() and matches no signature.
FileKind sniff(const QByteArray& head)
{
    if (head.isEmpty())
        return FileKind::Empty;
    // The written-out \0 is part of the literal, so all 16 bytes of the signature are compared,
    // not just the 15 printable ones.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return FileKind::Sqlite;
    // Jet and its successor ACE write their signature at offset 4.
    const QByteArray sig = head.mid(4, 15);
    if (sig == QByteArrayLiteral("Standard Jet DB") || sig == QByteArrayLiteral("Standard ACE DB"))
        return FileKind::OldEngine;
    return FileKind::Other;
}

QString nativeFolder(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

} // namespace

Connection::Connection() : m_connectionString(defaultConnectionString()) {}

// The queries are not owned here. Clearing their pointer keeps one that outlives the connection
// from reaching into a destroyed object.
Connection::~Connection()
{
    // Its queries go on living: closed, with no pending edit left that a post could try to write.
    close();
    for (Query* q : m_queries)
        q->m_connection = nullptr;
}

QString Connection::defaultConnectionString()
{
    // Of these properties only Data Source is read in this file. Its relative name is resolved
    // against the current folder when the connection opens.
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=log.mdb;"
                          "Mode=Share Deny None;Extended Properties=\"\";Jet OLEDB:System database=\"\";"
                          "Jet OLEDB:Registry Path=\"\";Jet OLEDB:Database Password=\"\";"
                          "Jet OLEDB:Engine Type=5;Jet OLEDB:Database Locking Mode=1;"
                          "Jet OLEDB:Global Partial Bulk Ops=2;Jet OLEDB:Global Bulk Transactions=1;"
                          "Jet OLEDB:New Database Password=\"\";Jet OLEDB:Create System Database=False;"
                          "Jet OLEDB:Encrypt Database=False;Jet OLEDB:Don't Copy Locale on Compact=False;"
                          "Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False");
}

// Scans from left to right and returns the first value whose key matches, ignoring case. A missing
// key and an empty value both give an empty string. For example, Data Source="a;b""c";Mode=x
// yields a;b"c for "data source": the semicolon inside the quotes does not end the value, and the
// doubled quote becomes one.
QString connectionProperty(const QString& connectionString, const QString& name)
{
    // A quoted value may hold ';' and '='; inside it the quote itself is written twice.
    const QString& s = connectionString;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        const qsizetype semicolon = s.indexOf(QLatin1Char(';'), i);
        // Without this skip the stray part would be glued to the next key: in "foo;Mode=x" the '='
        // is at 8 and the ';' at 3, so the scan restarts at 4 and reads the key as "Mode".
        if (semicolon >= 0 && semicolon < eq) { // a part without '='
            i = semicolon + 1;
            continue;
        }
        const QString key = s.mid(i, eq - i).trimmed();
        qsizetype j = eq + 1;
        while (j < n && s[j].isSpace())
            ++j;
        QString value;
        if (j < n && (s[j] == QLatin1Char('"') || s[j] == QLatin1Char('\''))) {
            const QChar quote = s[j++];
            while (j < n) {
                if (s[j] == quote) {
                    if (j + 1 < n && s[j + 1] == quote) {
                        value += quote;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += s[j++];
            }
            // Text between the closing quote and the next ';' is dropped. If the quote is never
            // closed, the value runs to the end of the string and the scan stops there.
            const qsizetype end = s.indexOf(QLatin1Char(';'), j);
            i = end < 0 ? n : end + 1;
        } else {
            // An unquoted value loses its outer spaces; a quoted one keeps the spaces inside its
            // quotes.
            const qsizetype end = s.indexOf(QLatin1Char(';'), j);
            value = s.mid(j, (end < 0 ? n : end) - j).trimmed();
            i = end < 0 ? n : end + 1;
        }
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString oldEngineFileMessage(const QString& path)
{
    const QFileInfo info(path);
    // Both values go into a single arg() call, which fills the places in one pass, so a file name
    // that itself contains "%2" is left as it is.
    return QStringLiteral(
               "Файл %1 в папке %2 записан старой версией программы (формат Microsoft Access/Jet), "
               "а эта версия хранит журнал в новом формате. Переведите журнал командой\n"
               "    logdb import %1 --replace\n"
               "в этой папке: она перепишет все записи и фильтры в новый файл %1, а старый "
               "сохранит рядом под именем %1.bak (сам старый файл не меняется).")
        .arg(info.fileName(), nativeFolder(path));
}

// Does not touch a connection that is already open; the new string counts from the next open()
// after a close().
void Connection::setConnectionString(const QString& connectionString)
{
    m_connectionString = connectionString;
}

QString Connection::dataSource() const
{
    return connectionProperty(m_connectionString, QStringLiteral("Data Source"));
}

// The value is kept for later opens and also applied at once when a handle exists.
void Connection::setBusyTimeout(int milliseconds)
{
    m_busyTimeout = milliseconds;
    if (m_db)
        sqlite3_busy_timeout(m_db.get(), m_busyTimeout);
}

// Does nothing when already open. The members are set only after the last check, so a throw at any
// step leaves the connection closed and the local handle is released.
void Connection::open()
{
    if (m_db)
        return;
    const QString source = dataSource();
    if (source.isEmpty())
        throw DbError(QStringLiteral("В строке подключения не указан файл базы данных (Data Source)."));
    const QString path = QDir::current().absoluteFilePath(source);
    const QFileInfo info(path);
    const QString name = info.fileName();
    // The name is filled in here and the text is appended after the other arg() calls, so they
    // cannot alter it.
    const QString howToCreate =
        QStringLiteral("Создайте журнал командой «logdb create %1» (или «logdb demo %1» — "
                       "журнал с примерами) в этой папке или запустите программу из "
                       "папки, где лежит журнал.")
            .arg(name);
    if (!info.exists())
        throw DbError(
            QStringLiteral("Файл базы данных %1 не найден в папке %2. ").arg(name, nativeFolder(path)) +
            howToCreate);
    if (info.isDir())
        throw DbError(QStringLiteral("%1 в папке %2 — это папка, а не файл базы данных. ")
                          .arg(name, nativeFolder(path)) +
                      howToCreate);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(
            QStringLiteral("Нет доступа к файлу базы данных %1 в папке %2: %3. Проверьте права на файл.")
                .arg(name, nativeFolder(path), file.errorString()));
    const QByteArray head = file.read(100);
    file.close();
    switch (sniff(head)) {
    case FileKind::Sqlite:
        break;
    case FileKind::Empty:
        throw DbError(QStringLiteral("Файл %1 в папке %2 пуст: это не база данных журнала. ")
                          .arg(name, nativeFolder(path)) +
                      howToCreate);
    case FileKind::OldEngine:
        throw DbError(oldEngineFileMessage(path));
    case FileKind::Other:
        throw DbError(
            QStringLiteral("Файл %1 в папке %2 не является базой данных журнала (неизвестный формат).")
                .arg(name, nativeFolder(path)));
    }

    // The engine is told not to follow links; a log.mdb that links to a log kept elsewhere (on a share,
    // say) is opened at the place it leads to, and its journal is written there.
    const QString target = info.isSymLink() ? info.canonicalFilePath() : path;
    sqlite3* raw = nullptr;
    // There is no create flag: if the file vanishes after the checks above, this fails instead of
    // leaving a new empty database behind.
    const int rc = sqlite3_open_v2(QFile::encodeName(target).constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // Taken over before rc is checked, because the engine usually returns a handle even when
    // opening fails; it must be closed, and its error text is read first.
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw DbError(QStringLiteral("Не удалось открыть файл базы данных %1 в папке %2: %3")
                          .arg(name, nativeFolder(path),
                               QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc))),
                      {}, rc);
    // Result codes now carry detail in their upper bits, which is why the tests below mask with
    // 0xff: 267 (a kind of corruption) & 0xff = 11, SQLITE_CORRUPT.
    sqlite3_extended_result_codes(db.get(), 1);
    // The file may come from anywhere: no writes to the schema through pragmas, and functions used by
    // its views and triggers must be harmless.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 1, nullptr);
    sqlite3_busy_timeout(db.get(), m_busyTimeout);
    registerSqlFunctions(db.get());

    // Reading the schema proves the file is a database that is not damaged at its start.
    sqlite3_stmt* probe = nullptr;
    // Opening alone does not read the file's content, so a bad header or a damaged first page
    // shows up only at this first statement.
    int prc = sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM sqlite_schema", -1, &probe, nullptr);
    if (prc == SQLITE_OK)
        prc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if (prc != SQLITE_ROW) {
        const QString engine = QString::fromUtf8(sqlite3_errmsg(db.get()));
        if ((prc & 0xff) == SQLITE_NOTADB)
            throw DbError(QStringLiteral("Файл %1 в папке %2 не является базой данных журнала (%3).")
                              .arg(name, nativeFolder(path), engine),
                          {}, prc);
        if ((prc & 0xff) == SQLITE_CORRUPT)
            throw DbError(
                QStringLiteral("Файл базы данных %1 в папке %2 повреждён (%3). Проверьте его командой "
                               "«logdb check %1» и восстановите из резервной копии.")
                    .arg(name, nativeFolder(path), engine),
                {}, prc);
        throw DbError(QStringLiteral("Не удалось прочитать файл базы данных %1 в папке %2: ")
                              .arg(name, nativeFolder(path)) +
                          explainEngineMessage(prc, engine),
                      {}, prc);
    }
    // Lists re-queried after a save put the rows written through this connection in place (see Query).
    sqlite3_update_hook(db.get(), &Connection::rowWritten, this);
    // The path kept is the one asked for, not the target of a link.
    m_db = std::move(db);
    m_path = path;
}

// Called by the engine in the middle of a write, so noteWrite must not run statements on this
// connection. Rows later rolled back are counted too, since nothing here takes them off again.
void Connection::rowWritten(void* self, int, const char*, const char* table, sqlite3_int64 key)
{
    auto* c = static_cast<Connection*>(self);
    ++c->m_rowsWritten;
    for (Query* q : c->m_queries)
        q->noteWrite(table, key);
}

void Connection::close()
{
    if (!m_db)
        return;
    // Walks a copy, so the loop stays valid even if closing a query changes m_queries. The queries
    // go first, while the handle they use still exists.
    for (Query* q : std::vector<Query*>(m_queries))
        q->close();
    m_db.reset();
    m_path.clear();
}

// The engine falls back to read-only when a file asked for in read-write mode is write-protected,
// so open() can succeed and this still be true. A closed connection gives false.
bool Connection::isReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db.get(), "main") == 1;
}

// Throws instead of returning null, so callers such as Transaction need no check of their own.
sqlite3* Connection::handle() const
{
    if (!m_db)
        throw DbError(QStringLiteral("Нет подключения к базе данных: файл журнала не открыт."));
    return m_db.get();
}

void Connection::attach(Query* q)
{
    m_queries.push_back(q);
}

// Removes every entry equal to q; a query that is not in the list changes nothing.
void Connection::detach(Query* q)
{
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), q), m_queries.end());
}

// IMMEDIATE claims the write lock at the start, so a wait for another writer happens here and not
// halfway through the changes.
Transaction::Transaction(Connection& connection) : m_db(connection.handle())
{
    exec(m_db, QStringLiteral("BEGIN IMMEDIATE"));
}

// Calls the engine directly and ignores the result, as a destructor may run while an exception is
// already on its way.
Transaction::~Transaction()
{
    if (!m_done)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    exec(m_db, QStringLiteral("COMMIT"));
    // Set only once COMMIT has gone through; if exec throws, the destructor still rolls back.
    m_done = true;
}

} // namespace data
