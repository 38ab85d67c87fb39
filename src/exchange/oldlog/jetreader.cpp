#include "jetreader.h"

#include "utf8.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mdbtools.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace exchange {

using data::utf8;

namespace {

constexpr uint32_t kMaxMessage = 1u << 30;

QString exitDescription(int status)
{
    if (WIFSIGNALED(status))
        return utf8("процесс чтения завершился аварийно (сигнал %1)").arg(WTERMSIG(status));
    return utf8("процесс чтения завершился с кодом %1").arg(WEXITSTATUS(status));
}

// The shell's and the loader's codes for a program that cannot be run (127: not found, or a library it
// needs is missing; 126: not executable) mean nothing about the file when they come before any message.
ReaderFailure::Kind endOf(int status, bool spoke)
{
    const bool unrunnable = WIFEXITED(status) && (WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 126);
    return unrunnable && !spoke ? ReaderFailure::NotStarted : ReaderFailure::Died;
}

constexpr qsizetype kMaxStderr = 1 << 14;

constexpr const char* kReaderName = "radiolog-jetread";

// The reading program, in libexec/radiolog/ of the folder above this program's (installed: /usr/bin and
// /usr/libexec/radiolog; the build tree's tools and tests) or of its own folder (the build tree's
// radiolog).
QByteArray readerProgram(const ImportOptions& options)
{
    if (!options.readerProgram.isEmpty())
        return QFile::encodeName(options.readerProgram);
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QDir here = QFileInfo(self).absoluteDir();
    const QString relative = QStringLiteral("libexec/radiolog/") + QLatin1String(kReaderName);
    for (const QString& candidate :
         {here.filePath(QStringLiteral("../") + relative), here.filePath(relative)}) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable())
            return QFile::encodeName(file.canonicalFilePath());
    }
    throw ExchangeError(
        utf8("Не найдена программа %1, которая читает журналы прежней версии: она ставится "
             "вместе с программой, в %2. Переустановите radiolog.")
            .arg(QLatin1String(kReaderName),
                 QDir::toNativeSeparators(QDir::cleanPath(here.filePath(QStringLiteral("../") + relative)))));
}

// A pipe's writing end moved above the standard descriptors and the reader's own (3), so that putting it
// in place in the child never closes another.
int highDescriptor(int fd)
{
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    const int e = errno;
    ::close(fd);
    errno = e;
    return high;
}

} // namespace

Reader::Reader(const ReaderJob& job, const ImportOptions& options) : m_options(options)
{
    const QByteArray program = readerProgram(options);
    const QByteArray size = QByteArray::number(job.fileSize);
    std::vector<const char*> argv{program.constData(), job.path.constData(), size.constData()};
    for (const std::string& table : job.wanted)
        argv.push_back(table.c_str());
    argv.push_back(nullptr);

    const auto failure = [](int e) {
        return ExchangeError(
            utf8("Не удалось начать чтение файла: %1.").arg(QString::fromLocal8Bit(strerror(e))));
    };
    int data[2], err[2];
    if (::pipe2(data, O_CLOEXEC) != 0)
        throw failure(errno);
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int e = errno;
        ::close(data[0]);
        ::close(data[1]);
        throw failure(e);
    }
    m_data = data[0];
    m_err = err[0];
    const int dataOut = highDescriptor(data[1]);
    const int errOut = highDescriptor(err[1]);
    if (dataOut < 0 || errOut < 0) {
        const int e = errno;
        for (const int fd : {dataOut, errOut, m_data, m_err}) {
            if (fd >= 0)
                ::close(fd);
        }
        throw failure(e);
    }
    // A megabyte in the pipe (where the system allows it) lets the reader run on while the writer is
    // busy with a batch, rather than both waking each other every 64 KB.
    ::fcntl(m_data, F_SETPIPE_SZ, 1 << 20);

    // Started as a program of its own (spawned, never a copy of this process: a copy made while another
    // thread holds a lock, of the allocator say, could wait for it for ever). It inherits only what the
    // actions below put in place; every other descriptor here is closed on exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, dataOut, 3);
    posix_spawn_file_actions_adddup2(&actions, errOut, STDERR_FILENO); // the library's warnings
    // Where the library dumps the bytes of damaged pages.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.constData(), &actions, &attributes,
                                 const_cast<char* const*>(argv.data()), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(dataOut);
    ::close(errOut);
    if (rc != 0) {
        ::close(m_data);
        ::close(m_err);
        throw failure(rc);
    }
    m_pid = pid;
    m_buf.resize(1 << 18);
}

Reader::~Reader()
{
    stop();
    ::close(m_data);
    ::close(m_err);
}

Reader::Message Reader::next()
{
    for (;;) {
        const size_t available = m_end - m_pos;
        size_t need = 5;
        if (available >= 5) {
            uint32_t size = 0;
            std::memcpy(&size, m_buf.data() + m_pos + 1, 4);
            if (size > kMaxMessage)
                throw ReaderFailure::brokenExchange();
            need = 5 + size_t(size);
            if (available >= need) {
                const Message m{m_buf[m_pos], m_buf.data() + m_pos + 5, size};
                m_pos += need;
                m_spoke = true;
                if (m.type == FailureMessage)
                    throw ReaderFailure{ReaderFailure::Damaged, QString::fromUtf8(m.data + 4, m.size - 4)};
                return m;
            }
        }
        // Room for the whole message after what has arrived of it.
        if (m_buf.size() - m_pos < need || m_end == m_buf.size()) {
            std::memmove(m_buf.data(), m_buf.data() + m_pos, available);
            m_pos = 0;
            m_end = available;
        }
        if (need > m_buf.size())
            m_buf.resize(need);
        fill();
    }
}

void Reader::finish()
{
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    drainErrors();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw ReaderFailure{endOf(status, m_spoke), exitDescription(status)};
}

QStringList Reader::libraryMessages() const
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(m_stderr).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!lines.contains(line.trimmed()))
            lines << line.trimmed();
    }
    return lines;
}

void Reader::fill()
{
    QElapsedTimer silent;
    silent.start();
    for (;;) {
        if (m_options.cancelled && m_options.cancelled()) {
            stop();
            throw ReaderFailure{ReaderFailure::Cancelled, {}};
        }
        pollfd fds[2] = {{m_data, POLLIN, 0}, {m_err, POLLIN, 0}};
        const int nfds = m_err >= 0 ? 2 : 1;
        const int rc = ::poll(fds, nfds, 100);
        if (rc < 0 && errno != EINTR)
            throw ReaderFailure{ReaderFailure::Died, QString::fromLocal8Bit(strerror(errno))};
        if (rc > 0 && nfds == 2 && fds[1].revents)
            readErrors();
        if (rc > 0 && fds[0].revents) {
            const ssize_t n = ::read(m_data, m_buf.data() + m_end, m_buf.size() - m_end);
            if (n > 0) {
                m_end += size_t(n);
                return;
            }
            if (n == 0) {
                // The reader closed its end without saying it was done: it has died.
                int status = 0;
                while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
                }
                m_pid = -1;
                drainErrors();
                throw ReaderFailure{endOf(status, m_spoke), exitDescription(status)};
            }
            if (errno != EINTR && errno != EAGAIN)
                throw ReaderFailure{ReaderFailure::Died, QString::fromLocal8Bit(strerror(errno))};
        }
        if (silent.elapsed() > m_options.stallTimeoutMs) {
            stop();
            throw ReaderFailure{ReaderFailure::Stalled, {}};
        }
    }
}

void Reader::readErrors()
{
    char chunk[4096];
    const ssize_t n = ::read(m_err, chunk, sizeof chunk);
    if (n <= 0) {
        ::close(m_err);
        m_err = -1;
        return;
    }
    const qsizetype room = kMaxStderr - m_stderr.size();
    if (room > 0)
        m_stderr.append(chunk, std::min<qsizetype>(n, room));
}

void Reader::drainErrors()
{
    while (m_err >= 0) {
        pollfd fd = {m_err, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0)
            break;
        readErrors();
    }
}

void Reader::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

ReaderFailure ReaderFailure::brokenExchange()
{
    return {Died, utf8("нарушен обмен с процессом чтения")};
}

const char* Payload::take(size_t n)
{
    if (size_t(m_end - m_p) < n)
        throw ReaderFailure::brokenExchange();
    const char* p = m_p;
    m_p += n;
    return p;
}

QString typeName(int type)
{
    switch (type) {
    case MDB_BOOL:
        return utf8("логический");
    case MDB_BYTE:
        return utf8("байт");
    case MDB_INT:
        return utf8("целое");
    case MDB_LONGINT:
        return utf8("длинное целое");
    case MDB_MONEY:
        return utf8("денежный");
    case MDB_FLOAT:
        return utf8("одинарное с плавающей точкой");
    case MDB_DOUBLE:
        return utf8("двойное с плавающей точкой");
    case MDB_DATETIME:
        return utf8("дата/время");
    case MDB_BINARY:
        return utf8("двоичный");
    case MDB_TEXT:
        return utf8("текстовый");
    case MDB_OLE:
        return utf8("объект OLE");
    case MDB_MEMO:
        return utf8("MEMO");
    case MDB_REPID:
        return utf8("код репликации");
    case MDB_NUMERIC:
        return utf8("действительное (Decimal)");
    default:
        return utf8("тип %1").arg(type);
    }
}

bool isSupportedType(int type)
{
    switch (type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_DATETIME:
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_NUMERIC:
        return true;
    default:
        return false;
    }
}

QString formatName(uint32_t version)
{
    switch (version) {
    case MDB_VER_JET3:
        return utf8("Jet 3, Access 97");
    case MDB_VER_JET4:
        return utf8("Jet 4, Access 2000–2003");
    default:
        return utf8("ACE, Access 2007 и новее");
    }
}

} // namespace exchange
