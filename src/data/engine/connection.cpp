#include "connection.h"

#include "dberror.h"
#include "files.h"
#include "hardening.h"
#include "hotjournal.h"
#include "ownnames.h"
#include "schema.h"
#include "sidefilewatch.h"
#include "sqlfunctions.h"
#include "straywal.h"
#include "toolcommand.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>

namespace data {

Connection::Connection() : m_connectionString(defaultConnectionString()) {}

Connection::~Connection()
{
    // Its queries go on living: closed, with no pending edit left that a post could try to write.
    close();
    for (ConnectionObserver* o : std::vector<ConnectionObserver*>(m_observers))
        o->connectionGone();
}

QString Connection::defaultConnectionString()
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=log.mdb;"
                          "Mode=Share Deny None;Extended Properties=\"\";Jet OLEDB:System database=\"\";"
                          "Jet OLEDB:Registry Path=\"\";Jet OLEDB:Database Password=\"\";"
                          "Jet OLEDB:Engine Type=5;Jet OLEDB:Database Locking Mode=1;"
                          "Jet OLEDB:Global Partial Bulk Ops=2;Jet OLEDB:Global Bulk Transactions=1;"
                          "Jet OLEDB:New Database Password=\"\";Jet OLEDB:Create System Database=False;"
                          "Jet OLEDB:Encrypt Database=False;Jet OLEDB:Don't Copy Locale on Compact=False;"
                          "Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False");
}

QString connectionStringFor(const QString& path)
{
    QString s = Connection::defaultConnectionString();
    const QString original = QStringLiteral("Data Source=log.mdb;");
    Q_ASSERT(s.contains(original));
    const QString quoted = QString(path).replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return s.replace(original, QStringLiteral("Data Source=\"") + quoted + QStringLiteral("\";"));
}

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
            const qsizetype end = s.indexOf(QLatin1Char(';'), j);
            i = end < 0 ? n : end + 1;
        } else {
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
    // Nothing short of reading the file tells an old log from any other Access database.
    const QFileInfo info(path);
    const QString file = shellWord(info.fileName());
    return QStringLiteral("Файл %1 в папке %2 — база данных Microsoft Access/Jet, а эта версия программы "
                          "хранит журнал в другом формате. Если это журнал старой версии программы, "
                          "переведите его командой\n"
                          "    %3 import %4 --replace\n"
                          "в этой папке: она перепишет все записи и фильтры в новый файл %1, а старый "
                          "сохранит рядом под именем %5 (сам старый файл не меняется). Если это другая "
                          "база данных, запустите программу из папки, где лежит журнал.")
        .arg(info.fileName(), nativeFolder(path), logdbCommand(), file,
             QFileInfo(oldLogKeptPath(path)).fileName());
}

QString oldLogKeptPath(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // In the folder the path names, written as it was written.
    return path.left(path.size() - info.fileName().size()) + info.completeBaseName() +
           QStringLiteral(" (Access)") + suffix;
}

void Connection::setConnectionString(const QString& connectionString)
{
    m_connectionString = connectionString;
}

QString Connection::dataSource() const
{
    return connectionProperty(m_connectionString, QStringLiteral("Data Source"));
}

void Connection::setBusyTimeout(int milliseconds)
{
    m_busyTimeout = milliseconds;
}

void Connection::listenForActionEnd()
{
    // An action is over when the thread's event loop has nothing left to do and waits for events.
    QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
    if (loop == m_loop && m_actionEnd)
        return;
    m_actionEnd = std::make_unique<QObject>();
    m_loop = loop;
    if (loop)
        QObject::connect(
            loop, &QAbstractEventDispatcher::aboutToBlock, m_actionEnd.get(), [this] { m_waited = 0; },
            Qt::DirectConnection);
}

int Connection::waitForLock(void* self, int tries)
{
    auto* c = static_cast<Connection*>(self);
    c->listenForActionEnd();
    if (!c->m_loop && tries == 0)
        c->m_waited = 0;
    const qint64 left = c->m_busyTimeout - c->m_waited;
    if (left <= 0)
        return 0;
    // Short sleeps first, as the engine's own timeout takes them: most locks are held for a moment.
    static constexpr int kSleeps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const int sleep = int(std::min<qint64>(left, tries < 12 ? kSleeps[tries] : 100));
    QElapsedTimer slept;
    slept.start();
    sqlite3_sleep(sleep);
    c->m_waited += std::max<qint64>(sleep, slept.elapsed());
    return 1;
}

namespace {

QString elsewhere()
{
    return QStringLiteral(" или запустите программу из папки, где лежит журнал.");
}

// The absolute path of the log the connection string names.
QString logPath(const QString& source)
{
    if (source.isEmpty())
        throw DbError(QStringLiteral("В строке подключения не указан файл базы данных (Data Source)."));
    return QDir::current().absoluteFilePath(source);
}

// The kind first, without opening: a FIFO named log.mdb would hold the open for good.
void requireRegularFile(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const PathKind kind = pathKind(path);
    if (kind == PathKind::Missing && !info.isSymLink())
        throw DbError(QStringLiteral("Файл базы данных %1 не найден в папке %2. Создайте журнал командой "
                                     "«%3 create %4» (или «%3 demo %4» — журнал с примерами) в этой папке")
                          .arg(name, nativeFolder(path), logdbCommand(), shellWord(name)) +
                      elsewhere());
    if (kind == PathKind::Missing)
        throw DbError(
            QStringLiteral("%1 в папке %2 — ссылка на файл, которого нет (%3). Верните файл журнала "
                           "на место")
                .arg(name, nativeFolder(path), QDir::toNativeSeparators(info.symLinkTarget())) +
            elsewhere());
    if (kind == PathKind::Folder)
        throw DbError(QStringLiteral("%1 в папке %2 — это папка, а не файл базы данных. Переименуйте папку")
                          .arg(name, nativeFolder(path)) +
                      elsewhere());
    if (kind != PathKind::Regular)
        throw DbError(
            QStringLiteral("%1 в папке %2 — не обычный файл, а %3: журнал хранится только в обычном "
                           "файле, и программа его не открывает. Уберите %1 из папки")
                .arg(name, nativeFolder(path), pathKindWords(kind)) +
            elsewhere());
}

// The file's first bytes, once they show an SQLite database.
QByteArray sqliteHeader(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(
            QStringLiteral("Нет доступа к файлу базы данных %1 в папке %2: %3. Проверьте права на файл.")
                .arg(name, nativeFolder(path), file.errorString()));
    const QByteArray head = file.read(100);
    file.close();
    switch (fileKind(head)) {
    case FileKind::Sqlite:
        break;
    case FileKind::Empty: {
        // The tool never writes over an existing file, so the empty one goes first.
        const QString word = shellWord(name);
        throw DbError(QStringLiteral("Файл %1 в папке %2 пуст (0 байт): в нём нет журнала. Удалите его и "
                                     "создайте журнал командой «rm %3 && %4 create %3» (или «rm %3 && %4 "
                                     "demo %3» — журнал с примерами) в этой папке")
                          .arg(name, nativeFolder(path), word, logdbCommand()) +
                      elsewhere());
    }
    case FileKind::Jet3:
    case FileKind::Jet4:
    case FileKind::Ace:
        throw DbError(oldEngineFileMessage(path));
    case FileKind::Other:
        throw DbError(
            QStringLiteral("Файл %1 в папке %2 не является базой данных журнала (неизвестный формат).")
                .arg(name, nativeFolder(path)));
    }
    return head;
}

// The engine's handle on `target` (where `path` leads). An immutable open reads the file as it lies,
// seeing nothing beside it.
DbHandle openHandle(const QString& path, const QString& target, bool readOnly, bool immutable)
{
    const QByteArray filename = immutable ? asItLiesName(target) : QFile::encodeName(target);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(filename.constData(), &raw,
                                   (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                                       SQLITE_OPEN_NOFOLLOW | (immutable ? SQLITE_OPEN_URI : 0),
                                   nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw DbError(QStringLiteral("Не удалось открыть файл базы данных %1 в папке %2: %3")
                          .arg(QFileInfo(path).fileName(), nativeFolder(path),
                               QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc))),
                      {}, rc);
    return db;
}

// The limits and the program's own SQL functions, before anything of the file is read.
void setUpHandle(sqlite3* db)
{
    sqlite3_extended_result_codes(db, 1);
    hardenConnection(db);
    registerSqlFunctions(db);
}

// Reading the schema proves the file is a database that is not damaged at its start.
void requireReadableSchema(sqlite3* db, const QString& path)
{
    sqlite3_stmt* probe = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &probe, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if (rc == SQLITE_ROW)
        return;
    const QString name = QFileInfo(path).fileName();
    const QString engine = QString::fromUtf8(sqlite3_errmsg(db));
    if ((rc & 0xff) == SQLITE_NOTADB)
        throw DbError(QStringLiteral("Файл %1 в папке %2 не является базой данных журнала (%3).")
                          .arg(name, nativeFolder(path), engine),
                      {}, rc);
    if ((rc & 0xff) == SQLITE_CORRUPT)
        throw DbError(QStringLiteral("Файл базы данных %1 в папке %2 повреждён (%3). Проверьте его командой "
                                     "«logdb check %1» и восстановите из резервной копии.")
                          .arg(name, nativeFolder(path), engine),
                      {}, rc);
    throw DbError(QStringLiteral("Не удалось прочитать файл базы данных %1 в папке %2: ")
                          .arg(name, nativeFolder(path)) +
                      explainEngineMessage(rc, engine),
                  {}, rc);
}

// Nothing that came with the file may run on a write: such a file is only read. Returns why (empty when
// the file may be written).
QString refuseWritesIfForeign(sqlite3* db, const QString& name)
{
    const QStringList foreign = foreignSchemaObjects(db);
    if (foreign.isEmpty())
        return {};
    exec(db, QStringLiteral("PRAGMA query_only = 1"));
    return QStringLiteral("Файл журнала %1 открыт только для чтения: %2. Записи можно смотреть, но программа "
                          "ничего не записывает в такой файл, чтобы изменения не запустили то, что пришло "
                          "вместе с ним. Проверьте файл командой «logdb check %1».")
        .arg(name, foreign.join(QStringLiteral("; ")));
}

QString paragraphs(const QString& first, const QString& second)
{
    if (first.isEmpty() || second.isEmpty())
        return first + second;
    return first + QStringLiteral("\n\n") + second;
}

} // namespace

void Connection::open()
{
    if (m_db)
        return;
    m_wanted = true;
    m_writeRefusal.clear();
    m_openNotice.clear();
    m_keptNotice.clear();
    m_sideFindings.clear();
    const QString path = logPath(dataSource());
    if (!m_readOnly) {
        if (const QString refusal = ownNameRefusal(path, true); !refusal.isEmpty())
            throw DbError(refusal);
    }
    requireRegularFile(path);
    const QByteArray head = sqliteHeader(path);

    // The engine is told not to follow links; a log.mdb that links to a log kept elsewhere (on a share,
    // say) is opened at the place it leads to, and its journal is written there.
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : path;
    // A -wal the program did not make is never applied unseen: moved aside, or kept a copy of first. A
    // read-only open lets the engine see none of it (nor make a -shm): the file is read as it lies.
    const WalFiles wal = findWalFiles(target, head);
    const QString keptWal = m_readOnly ? QString() : keepStrayWal(wal);
    if (m_readOnly)
        m_sideFindings = walFindings(wal);
    DbHandle db =
        openHandle(path, target, m_readOnly, m_readOnly && wal.any() && !(m_readThroughWal && wal.walMode));
    setUpHandle(db.get());
    sqlite3_busy_handler(db.get(), &Connection::waitForLock, this);

    // Before the first read, which would roll back a journal left beside the file.
    const QString kept = keepHotJournal(db.get(), path, m_readOnly, m_busyTimeout);
    requireReadableSchema(db.get(), path);
    m_writeRefusal = refuseWritesIfForeign(db.get(), info.fileName());
    m_keptNotice = paragraphs(keptWal, kept);
    m_openNotice = paragraphs(m_keptNotice, m_writeRefusal);

    // Lists re-queried after a save put the rows written through this connection in place (see Query).
    sqlite3_update_hook(db.get(), &Connection::rowWritten, this);
    // The update hook gives only the new key of a row whose key changed, and says nothing of writes
    // undone by a rollback; these three tell the rest.
#ifdef RADIOLOG_HAVE_PREUPDATE_HOOK
    sqlite3_preupdate_hook(db.get(), &Connection::rowWriting, this);
    m_tellsOldKeys = true;
#else
    m_tellsOldKeys = false;
#endif
    sqlite3_commit_hook(db.get(), &Connection::committing, this);
    sqlite3_rollback_hook(db.get(), &Connection::rolledBack, this);
    if (!m_readOnly)
        m_watch = std::make_unique<SideFileWatch>(db.get(), path, [this](const QString& words) {
            if (m_sideFile)
                m_sideFile(words);
        });
    m_db = std::move(db);
    m_path = path;
}

void Connection::requireWritable() const
{
    if (!m_writeRefusal.isEmpty())
        throw DbError(m_writeRefusal, {}, SQLITE_READONLY);
    // Inside a transaction its start has run it, and a copy made now would wait on this connection's lock.
    if (m_beforeWrite && m_db && sqlite3_get_autocommit(m_db.get()))
        m_beforeWrite();
}

void Connection::rowWritten(void* self, int, const char*, const char* table, sqlite3_int64 key)
{
    auto* c = static_cast<Connection*>(self);
    ++c->m_rowsWritten;
    for (ConnectionObserver* o : c->m_observers)
        o->rowWritten(table, key);
}

void Connection::rowWriting(void* self, sqlite3*, int operation, const char*, const char* table,
                            sqlite3_int64 oldKey, sqlite3_int64 newKey)
{
    // A delete the update hook does not tell of (a row a REPLACE pushed out), or the old key of a row
    // whose key an UPDATE changed.
    if (operation == SQLITE_DELETE || (operation == SQLITE_UPDATE && oldKey != newKey)) {
        for (ConnectionObserver* o : static_cast<Connection*>(self)->m_observers)
            o->rowWritten(table, oldKey);
    }
}

int Connection::committing(void* self)
{
    for (ConnectionObserver* o : static_cast<Connection*>(self)->m_observers)
        o->committed();
    return 0;
}

void Connection::rolledBack(void* self)
{
    for (ConnectionObserver* o : static_cast<Connection*>(self)->m_observers)
        o->rolledBack();
}

void Connection::close()
{
    m_wanted = false;
    m_waited = 0; // the next log's waits are its own
    if (!m_db)
        return;
    for (ConnectionObserver* o : std::vector<ConnectionObserver*>(m_observers))
        o->closing();
    m_watch.reset();
    m_db.reset();
    m_path.clear();
}

bool Connection::isReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db.get(), "main") == 1;
}

sqlite3* Connection::handle()
{
    if (!m_db && m_wanted) {
        open();
        if (m_reopened)
            m_reopened();
    }
    if (!m_db)
        throw DbError(QStringLiteral("Нет подключения к базе данных: файл журнала не открыт."));
    return m_db.get();
}

void Connection::addObserver(ConnectionObserver* observer)
{
    m_observers.push_back(observer);
}

void Connection::removeObserver(ConnectionObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

Transaction::Transaction(Connection& connection) : m_db(connection.handle())
{
    connection.requireWritable();
    exec(m_db, QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (!m_done)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    exec(m_db, QStringLiteral("COMMIT"));
    m_done = true;
}

} // namespace data
