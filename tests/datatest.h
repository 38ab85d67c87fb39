#pragma once

// What the data-layer suites share: a fresh log in a temporary folder that is the working directory,
// and short ways to run statements and read results back as text.

#include "connection.h"
#include "dberror.h"
#include "liststatement.h"
#include "logfile.h"
#include "query.h"
#include "rowstext.h"
#include "schema.h"
#include "sqlite.h"
#include "testutil.h"

#include <QDir>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>
#include <memory>
#include <sqlite3.h>

namespace datatest {

using testutil::u;
using testutil::useRussianLocale;

using testutil::makeLog;

// A temporary folder made the working directory for the lifetime of the object, with (unless told
// otherwise) an empty log.mdb in it and a connection opened on it.
class TempLog {
public:
    explicit TempLog(bool withLog = true) : m_previous(QDir::currentPath())
    {
        QVERIFY2(m_dir.isValid(), "no temporary folder");
        QDir::setCurrent(m_dir.path());
        if (withLog) {
            makeLog(path());
            m_connection.open();
        }
    }
    ~TempLog()
    {
        m_connection.close();
        QDir::setCurrent(m_previous);
    }
    TempLog(const TempLog&) = delete;
    TempLog& operator=(const TempLog&) = delete;

    QString dir() const { return m_dir.path(); }
    QString path() const { return m_dir.filePath(QStringLiteral("log.mdb")); }
    data::Connection& connection() { return m_connection; }

    // Runs a statement that returns no rows; parameters by name.
    qint64 execute(const QString& sql, const QVariantMap& params = {})
    {
        data::Query q(&m_connection);
        q.setSql(sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.setParameter(it.key(), it.value());
        q.execute();
        return q.rowsAffected();
    }

    // Every row of a SELECT, values as text joined by ',' and rows by ';' (NULL reads as empty).
    QString rows(const QString& sql)
    {
        data::Query q(&m_connection);
        q.setSql(sql);
        q.open();
        return rowsText(q);
    }

    // One observation, given as column=value; the values go in as text, as the editor passes them.
    qint64 addObservation(const QVariantMap& columns)
    {
        QStringList names, markers;
        QVariantMap params;
        int n = 0;
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            names << it.key();
            markers << QStringLiteral("(:v%1)").arg(n);
            params.insert(QStringLiteral("v%1").arg(n), it.value());
            ++n;
        }
        names << QStringLiteral("none");
        markers << QStringLiteral("null");
        execute(QStringLiteral("insert into log(%1) values(%2)")
                    .arg(names.join(u(",")))
                    .arg(markers.join(u(","))),
                params);
        return rows(QStringLiteral("select max(k)as mk from log")).toLongLong();
    }

    // Values as Field::asString gives them, joined by ',' and rows by ';'.
    static QString rowsText(const data::Query& q)
    {
        return testutil::queryRows(q, testutil::Cells::Stored, u',').join(QLatin1Char(';'));
    }

private:
    QString m_previous;
    QTemporaryDir m_dir;
    data::Connection m_connection;
};

// The message of the DbError (or, named, another error) that `f` throws.
template <typename E = data::DbError, typename F> QString errorOf(F&& f)
{
    return testutil::errorOf<E>(std::forward<F>(f));
}

// Gives the log the list's indexes of schema version 1, as a file made before version 2 has them.
inline void useVersion1Indexes(sqlite3* db)
{
    data::exec(db,
               QString::fromUtf8("drop index log_list; drop index log_filter;"
                                 "create index log_list on log (freq_rx, qth, pr);"
                                 "create index log_filter on log (freq_rx, qth, pr, mode, sl, type, data, "
                                 "qth_rx, freq_tx);"
                                 "pragma user_version = 1"));
}

} // namespace datatest
