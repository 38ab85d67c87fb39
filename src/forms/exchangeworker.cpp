/*
 * Runs filter reading, export and add on m_thread. Each request packs its work into a lambda, and
 * run() posts that to m_context, whose event loop belongs to the thread. A job opens its own
 * connection, calls the exchange functions and emits its results; the worker object itself stays
 * on the window's thread, so its own slots there get them queued. The closing signal, be it a
 * result, cancelled or failed, clears m_busy, and the next request must wait for that.
 */
#include "exchangeworker.h"

#include "cancelled.h"
#include "connection.h"
#include "exporter.h"
#include "query.h"

#include <utility>

namespace {

// The log opened as the program opens it.
void openLog(data::Connection& log, const QString& path)
{
    log.setConnectionString(data::connectionStringFor(path));
    log.open();
}

} // namespace

ExchangeWorker::ExchangeWorker(const QString& logPath, QObject* parent) : QObject(parent), m_logPath(logPath)
{
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
    // Cleared before the window hears of the end: the end's slots come after this one.
    connect(this, &ExchangeWorker::filtersRead, this, [this] { m_busy = false; });
    connect(this, &ExchangeWorker::exported, this, [this] { m_busy = false; });
    connect(this, &ExchangeWorker::added, this, [this] { m_busy = false; });
    connect(this, &ExchangeWorker::cancelled, this, [this] { m_busy = false; });
    connect(this, &ExchangeWorker::failed, this, [this] { m_busy = false; });
}

ExchangeWorker::~ExchangeWorker()
{
    // The order matters: the flag makes a running export or add stop at its next check, quit()
    // takes effect only once the job has returned to the event loop, and wait() keeps the members
    // alive while the job still uses them through this.
    m_cancel = true;
    m_thread.quit();
    m_thread.wait();
}

void ExchangeWorker::run(std::function<void()> job)
{
    Q_ASSERT(!m_busy);
    m_busy = true;
    // Reset before the job is posted, so an old cancel does not stop it, while a cancel() that
    // comes before the job has begun still counts.
    m_cancel = false;
    // The end of the job is told on the window's thread, after every signal the job sent before it.
    QMetaObject::invokeMethod(m_context, [this, job = std::move(job)] {
        // An exception must not escape into Qt's event loop, so it becomes a signal here.
        // bad_alloc derives from std::exception and has to be caught ahead of it.
        try {
            job();
        } catch (const exchange::Cancelled&) {
            emit cancelled();
        } catch (const std::bad_alloc&) {
            emit failed(QStringLiteral("Не хватило памяти, и действие было прервано."));
        } catch (const std::exception& e) {
            emit failed(QString::fromUtf8(e.what()));
        }
    });
}

void ExchangeWorker::readFilters()
{
    run([this] {
        // Opened inside the job, so the connection is made, used and closed on the same thread.
        data::Connection log;
        openLog(log, m_logPath);
        data::Query filters(&log);
        filters.setSql(QStringLiteral("select name from usl order by npp"));
        filters.open();
        QStringList names;
        for (filters.first(); !filters.eof(); filters.next())
            names << filters.field(QStringLiteral("name")).asString();
        emit filtersRead(names);
    });
}

void ExchangeWorker::exportRecords(const QString& filterName, exchange::Format format, const QString& path)
{
    // Arguments are captured by value: the job runs after this call has returned.
    run([this, filterName, format, path] {
        data::Connection log;
        openLog(log, m_logPath);
        exchange::ExportOptions options;
        options.progress = [this](qint64 written) { emit progress(written, 0); };
        options.cancelRequested = [this] { return m_cancel.load(); };
        emit exported(exchange::exportList(log, filterName, format, path, options));
    });
}

void ExchangeWorker::addRecords(const QString& path, exchange::Format format, bool dryRun,
                                bool withDuplicates)
{
    run([this, path, format, dryRun, withDuplicates] {
        data::Connection log;
        openLog(log, m_logPath);
        QList<Listed> batch;
        // Counted apart from the batch, which is emptied at every 200 records. With 450 records
        // the window gets 200, 200 and then 50 from the last emit; with 5000 it gets five batches
        // and the rest are skipped.
        int listedSoFar = 0;
        const auto list = [&](const exchange::Record& r, bool duplicate) {
            if (listedSoFar >= kListedRecords)
                return;
            ++listedSoFar;
            batch.append({r, duplicate});
            if (batch.size() == 200)
                emit listed(std::exchange(batch, {}));
        };
        exchange::AddOptions options;
        options.dryRun = dryRun;
        options.withDuplicates = withDuplicates;
        if (dryRun) {
            options.added = [&](const exchange::Record& r) { list(r, false); };
            options.duplicate = [&](const exchange::Record& r) { list(r, true); };
        }
        options.progress = [this](qint64 done, qint64 total) { emit progress(done, total); };
        options.cancelRequested = [this] { return m_cancel.load(); };
        const exchange::AddSummary summary = exchange::addRecords(log, path, format, options);
        // The incomplete last batch goes out before added, so the rows are there when the summary
        // arrives.
        if (!batch.isEmpty())
            emit listed(batch);
        emit added(summary, dryRun);
    });
}
