#pragma once

// The long work of the exchange windows, on a thread of its own with a connection of its own to the log,
// opened as the program opens it: the window answers input meanwhile, and every result and each step of
// the progress comes back by queued signal. One job at a time; cancel() stops it at the next check, the
// add's transaction rolled back and the export's file never put in place.

#include "adder.h"
#include "format.h"
#include "record.h"
#include "writers.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>

class ExchangeWorker : public QObject {
    Q_OBJECT
public:
    // A record of the add's input, with what the add does with it.
    struct Listed {
        exchange::Record record;
        bool duplicate = false;
    };
    // The dry run hands on this many records at most; its counts cover all.
    static constexpr int kListedRecords = 1000;

    explicit ExchangeWorker(const QString& logPath, QObject* parent = nullptr);
    ~ExchangeWorker() override; // stops the job and waits for it

    bool busy() const { return m_busy; }
    void readFilters();
    void exportRecords(const QString& filterName, exchange::Format format, const QString& path);
    void addRecords(const QString& path, exchange::Format format, bool dryRun, bool withDuplicates);
    void cancel() { m_cancel = true; }

signals:
    void filtersRead(const QStringList& names);
    // Records handled so far; total 0 when not known.
    void progress(qint64 done, qint64 total);
    void listed(const QList<ExchangeWorker::Listed>& records);
    void exported(const exchange::WriteReport& report);
    void added(const exchange::AddSummary& summary, bool dryRun);
    void cancelled();
    void failed(const QString& message);

private:
    void run(std::function<void()> job);

    QString m_logPath;
    QThread m_thread;
    QObject* m_context = nullptr; // lives on the thread; jobs run in its event loop
    std::atomic_bool m_cancel = false;
    bool m_busy = false; // set and cleared on the window's thread
};
