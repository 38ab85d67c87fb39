// The main window's list query with an arbitrary filter condition, run through the data layer on a
// small demo log: it either lists rows or fails with DbError. It never crashes, never writes (the
// connection's change count, the file's data version and a checksum of every table stay as they were)
// and never runs or allocates unbounded (the data layer stops a statement past its time limit or its memory
// bound).

#include "connection.h"
#include "dberror.h"
#include "demolog.h"
#include "liststatement.h"
#include "query.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace {

struct Harness {
    QTemporaryDir dir;
    data::Connection connection;
    QByteArray checksum;
    qint64 changes = 0;
    int dataVersion = 0;

    Harness()
    {
        if (!dir.isValid())
            abort();
        QDir::setCurrent(dir.path());
        exchange::createDemoLog(dir.filePath(QStringLiteral("log.mdb")));
        connection.open();
        // A condition that runs away is stopped by the layer; a short limit keeps the fuzzer moving.
        connection.setStatementTimeLimit(200);
        connection.setResultSizeLimit(64 << 20);
        checksum = tableChecksum();
        changes = sqlite3_total_changes64(connection.handle());
        dataVersion = pragmaInt("PRAGMA data_version");
    }

    int pragmaInt(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(connection.handle(), sql, -1, &s, nullptr) != SQLITE_OK ||
            sqlite3_step(s) != SQLITE_ROW)
            abort();
        const int v = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return v;
    }

    // Every row of every table and the schema itself, in key order.
    QByteArray tableChecksum()
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const char* sql : {"select * from sqlite_schema order by name", "select * from log order by k",
                                "select * from usl order by k", "select * from vars order by rowid",
                                "select * from modes order by rowid", "select * from types order by rowid"}) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(connection.handle(), sql, -1, &s, nullptr) != SQLITE_OK)
                abort();
            while (sqlite3_step(s) == SQLITE_ROW) {
                for (int i = 0; i < sqlite3_column_count(s); ++i) {
                    const auto* v = sqlite3_column_blob(s, i);
                    hash.addData(QByteArrayView(static_cast<const char*>(v), sqlite3_column_bytes(s, i)));
                    hash.addData(QByteArrayView("\x1f", 1));
                }
                hash.addData(QByteArrayView("\x1e", 1));
            }
            sqlite3_finalize(s);
        }
        return hash.result();
    }
};

Harness& harness()
{
    static int argc = 1;
    static char name[] = "fuzz_listquery";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Harness h;
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    Harness& h = harness();
    const QString condition = QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const QString sql = data::listQueryText(QStringLiteral("freq_rx/1000000"), condition);
    {
        data::Query q(&h.connection);
        try {
            q.setSql(sql);
            q.open();
            for (int n = 0; n < q.recordCount(); ++n) {
                for (int i = 0; i < q.fieldCount(); ++i)
                    (void)q.field(i).asString();
                q.next();
            }
            q.requery();
        } catch (const data::DbError&) {
            // a refusal is a fine outcome; anything else escapes and is a finding
        }
    }
    if (sqlite3_total_changes64(h.connection.handle()) != h.changes) {
        fprintf(stderr, "the list query wrote to the database: %s\n", sql.toUtf8().constData());
        abort();
    }
    if (sqlite3_get_autocommit(h.connection.handle()) == 0) {
        fprintf(stderr, "the list query left a transaction open: %s\n", sql.toUtf8().constData());
        abort();
    }
    // The checksum reads every table: on every 16th input only, to keep the fuzzer fast.
    static unsigned calls = 0;
    if (++calls % 16 == 0 || size % 61 == 0) {
        if (h.pragmaInt("PRAGMA data_version") != h.dataVersion || h.tableChecksum() != h.checksum) {
            fprintf(stderr, "the database changed after: %s\n", sql.toUtf8().constData());
            abort();
        }
    }
    return 0;
}
