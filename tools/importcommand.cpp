/*
 * Runs one import for the command line: it calls the importer, shows progress on stderr and prints
 * the summary on stdout. runImport installs InterruptGuard, clears the shared flag g_interrupted
 * and gives the importer a callback that reads it, so a signal only raises the flag and the import
 * stops where it next asks. An empty target selects the conversion in place. Exceptions go on to
 * the caller once the progress line has been closed.
 */
#include "importcommand.h"

#include "connection.h"
#include "jetimport.h"
#include "utf8.h"

#include <QDir>
#include <QElapsedTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace logtool {

using data::utf8;

namespace {

std::atomic<bool> g_interrupted{false};

void onInterrupt(int)
{
    // Only an atomic store happens here, since little else is allowed inside a signal handler.
    g_interrupted = true;
}

// Ctrl+C and kill stop the import cleanly instead of leaving the temporary file behind.
class InterruptGuard {
public:
    InterruptGuard()
    {
        struct sigaction sa = {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, &m_int);
        ::sigaction(SIGTERM, &sa, &m_term);
    }
    ~InterruptGuard()
    {
        ::sigaction(SIGINT, &m_int, nullptr);
        ::sigaction(SIGTERM, &m_term, nullptr);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    struct sigaction m_int = {}, m_term = {};
};

void print(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

} // namespace

QString importUsage(const QString& source)
{
    const QString old = source.isEmpty() ? utf8("СТАРЫЙ.mdb") : source;
    return utf8("Использование:\n"
                "  logdb import %1 НОВЫЙ_ФАЙЛ [--replace]\n"
                "      записать журнал в новый файл; существующий файл заменяется только с --replace\n"
                "  logdb import %1 --replace\n"
                "      перевести файл на месте: старый сохраняется рядом как %2, новый журнал получает его "
                "имя\n"
                "Старый файл в обоих случаях не меняется.\n")
        .arg(old, QDir::toNativeSeparators(data::oldLogKeptPath(old)));
}

void runImport(const QString& source, const QString& target, bool replace)
{
    InterruptGuard guard;
    // Cleared so that a signal from an earlier run in the same process does not cancel this one.
    g_interrupted = false;
    exchange::ImportOptions options;
    options.replaceTarget = replace;
    options.cancelled = [] { return g_interrupted.load(); };

    // The progress line only on a terminal, and only once the import takes long enough to need one.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    QElapsedTimer clock;
    clock.start();
    qint64 lastShown = -1;
    bool shown = false;
    auto progress = [&](qint64 done, qint64 total) {
        const qint64 now = clock.elapsed();
        // An import that ends within 300 ms shows nothing; later calls print at most every 100 ms,
        // except the one where done reaches total.
        if (!terminal || now < 300 || (now - lastShown < 100 && done < total))
            return;
        lastShown = now;
        shown = true;
        // A log without rows has total 0 and counts as 100%; 1024 of 3000 gives 34.
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        print(stderr, utf8("\rПеренесено %1 из %2 строк (%3%)").arg(done).arg(total).arg(percent));
    };
    exchange::ImportSummary summary;
    try {
        summary = target.isEmpty() ? exchange::importJetInPlace(source, options, progress)
                                   : exchange::importJet(source, target, options, progress);
    } catch (...) {
        // Ends the progress line, so that the error text starts on its own line.
        if (shown)
            print(stderr, utf8("\n"));
        throw;
    }
    if (shown)
        print(stderr, utf8("\n"));
    print(stdout, exchange::summaryText(summary));
}

} // namespace logtool
