/*
 * Reads an Access database through libmdb in a forked child process, so that a crash or hang on a
 * damaged file ends the child and not the program. The child sends typed, length-prefixed messages
 * down a pipe: the catalog first, then for each wanted table that exists its start, its rows and
 * its end, and last a done message. The parent constructs Reader, which forks, calls next() until
 * the done message arrives, then finish() to check the exit status. Trouble in the child reaches
 * the parent as a failure message or as an early end of the pipe, and both become a thrown
 * ReaderFailure.
 */
#include "jetreader.h"

#include "utf8.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mdbtools.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace exchange {

using data::utf8;

namespace {

// Bounds the length read from a message header before next() grows its buffer to it, so a garbled
// header cannot ask for up to 4 GiB.
constexpr uint32_t kMaxMessage = 1u << 30;

// Builds messages in memory and writes them to the pipe in batches. A message is one type byte, a
// four-byte payload length and the payload. Numbers go in the machine's own byte order, which is
// enough because both ends are copies of one process.
class PipeWriter {
public:
    explicit PipeWriter(int fd) : m_fd(fd) { m_buf.reserve(kChunk + 4096); }

    // The length is not known yet, so a zero holds its place until end() fills it in. Messages do
    // not nest: m_start remembers one beginning only.
    void begin(char type)
    {
        m_start = m_buf.size();
        m_open = true;
        m_buf.push_back(type);
        u32(0);
    }
    void end()
    {
        // The 5 is the header, type byte plus length. A message holding one u32 takes 9 bytes, so
        // the length written is 9 - 0 - 5 = 4 when it starts the buffer.
        const uint32_t length = uint32_t(m_buf.size() - m_start - 5);
        std::memcpy(&m_buf[m_start + 1], &length, 4);
        m_open = false;
        // The size is checked only here, at the end of a message, so no part of an open message
        // has gone down the pipe and abandon() can still cut it off.
        if (m_buf.size() >= kChunk)
            flush();
    }
    // Drops a message begun but not ended, so that a failure found half way through a row can be sent.
    void abandon()
    {
        if (m_open)
            m_buf.resize(m_start);
        m_open = false;
    }
    void u8(uint8_t v) { m_buf.push_back(char(v)); }
    void u32(uint32_t v) { bytes(&v, 4); }
    void i64(int64_t v) { bytes(&v, 8); }
    void f64(double v) { bytes(&v, 8); }
    void bytes(const void* p, size_t n) { m_buf.append(static_cast<const char*>(p), n); }
    // A string is its byte count and then its bytes, with no terminating zero: "abc" takes 4 + 3
    // bytes.
    void str(const char* s, size_t n)
    {
        u32(uint32_t(n));
        bytes(s, n);
    }
    void str(const std::string& s) { str(s.data(), s.size()); }

    void flush()
    {
        size_t done = 0;
        while (done < m_buf.size()) {
            // A pipe may accept only part of the buffer, so the loop goes on from what was taken.
            const ssize_t n = ::write(m_fd, m_buf.data() + done, m_buf.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(3); // the writer has gone; nobody is left to tell
            done += size_t(n);
        }
        m_buf.clear();
    }

private:
    static constexpr size_t kChunk = 1 << 16;
    int m_fd;
    std::string m_buf;
    size_t m_start = 0;
    bool m_open = false;
};

// ---- The reader: runs in the child process and only there touches the old file and libmdb

[[noreturn]] void fail(PipeWriter& w, const std::string& what)
{
    // A row may be half built when the trouble is found. It is dropped, while the complete
    // messages before it stay in the buffer and reach the parent ahead of the failure.
    w.abandon();
    w.begin(FailureMessage);
    w.str(what);
    w.end();
    w.flush();
    _exit(1);
}

// Appends one column of the current row as a tag byte and, unless the tag is NullValue or
// UnsupportedValue, its payload. The offsets used are those mdb_fetch_row left in the column, so
// it must run before the next row is fetched.
void writeValue(PipeWriter& w, MdbHandle* mdb, MdbTableDef* table, MdbColumn* col, uint32_t row,
                const ReaderJob& job)
{
    const int start = col->cur_value_start;
    const int len = col->cur_value_len;
    const unsigned char* p = mdb->pg_buf + start;
    const bool null = len == 0;
    // The offsets derive from the file's own bytes. The sign tests come first because a negative
    // number turned into size_t would become a huge one.
    if (start < 0 || len < 0 || size_t(start) + size_t(len) > sizeof(mdb->pg_buf))
        fail(w, "в таблице " + std::string(table->name) + ", строка " + std::to_string(row) + ": столбец " +
                    col->name + " указывает за пределы страницы");
    switch (col->col_type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        // A field shorter than its type needs is sent as null, since decoding it would take in
        // bytes of its neighbour.
        if (null || len < (col->col_type == MDB_BYTE ? 1 : col->col_type == MDB_INT ? 2 : 4)) {
            w.u8(NullValue);
        } else {
            w.u8(IntegerValue);
            if (col->col_type == MDB_BYTE)
                w.i64(p[0]);
            else if (col->col_type == MDB_INT)
                w.i64(int16_t(mdb_get_int16(mdb->pg_buf, start)));
            else
                w.i64(int32_t(mdb_get_int32(mdb->pg_buf, start)));
        }
        break;
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_DATETIME:
    case MDB_MONEY: {
        const int size = col->col_type == MDB_FLOAT ? 4 : 8;
        if (null || len < size) {
            w.u8(NullValue);
            break;
        }
        // The raw value: the library's text form follows the locale's decimal comma, and its dates
        // lose the century.
        double v = 0;
        if (col->col_type == MDB_FLOAT) {
            v = mdb_get_single(mdb->pg_buf, start);
        } else if (col->col_type == MDB_MONEY) {
            // The stored integer is scaled by 10000: 123400 becomes 12.34.
            int64_t cents = 0; // ten-thousandths, in fact
            std::memcpy(&cents, p, 8);
            v = double(cents) / 10000.0;
        } else {
            v = mdb_get_double(mdb->pg_buf, start);
        }
        w.u8(col->col_type == MDB_DATETIME ? DateValue : RealValue);
        w.f64(v);
        break;
    }
    case MDB_TEXT:
    case MDB_MEMO: {
        if (null || (col->col_type == MDB_MEMO && len < MDB_MEMO_OVERHEAD)) {
            w.u8(NullValue);
            break;
        }
        size_t stored = size_t(len);
        if (col->col_type == MDB_MEMO) {
            // For a memo the field holds a header, not the text itself; the low 30 bits of its
            // first four bytes are the text's length. It is compared with the file size before the
            // bind size is derived from it, so a damaged header cannot demand a giant buffer.
            stored = size_t(mdb_get_int32(mdb->pg_buf, start)) & 0x3fffffffu;
            if (qint64(stored) > job.fileSize)
                fail(w, "в таблице " + std::string(table->name) + ", строка " + std::to_string(row) +
                            ": длина текста в столбце " + col->name + " больше самого файла");
        }
        // Whole values: UTF-8 takes at most twice the bytes of the stored UTF-16 or compressed text,
        // and the library cuts everything at its bind size.
        mdb_set_bind_size(mdb, std::max<size_t>(stored, size_t(len)) * 2 + 16);
        char* text = mdb_col_to_string(mdb, mdb->pg_buf, start, col->col_type, len);
        const size_t n = text ? std::strlen(text) : 0;
        // The header promised text and none came back. Sending an empty string would lose the memo
        // silently, so the read fails instead.
        if (col->col_type == MDB_MEMO && stored > 0 && n == 0)
            fail(w, "в таблице " + std::string(table->name) + ", строка " + std::to_string(row) +
                        ": не удалось прочитать длинный текст столбца " + col->name);
        w.u8(TextValue);
        w.str(text ? text : "", n);
        g_free(text);
        break;
    }
    case MDB_NUMERIC: {
        if (null) {
            w.u8(NullValue);
            break;
        }
        char* text = mdb_numeric_to_string(mdb, start, col->col_scale, col->col_prec);
        // Decimals travel as text, which spares them the rounding a double would bring.
        w.u8(TextValue);
        w.str(text ? text : "", text ? std::strlen(text) : 0);
        g_free(text);
        break;
    }
    default:
        w.u8(UnsupportedValue);
        break;
    }
}

// The whole life of the child: it never returns, and leaves through _exit here, in fail() or in
// flush().
[[noreturn]] void readerMain(const ReaderJob& job, int out)
{
    std::signal(SIGINT, SIG_IGN); // Ctrl+C reaches the whole group; the writer decides and stops us
    // The parent's handlers (a test runner's crash reporter, say) are not ours: a crash here must simply
    // end this process.
    for (const int sig : {SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(sig, SIG_DFL);
    // The library takes its settings from the environment, so these are set before mdb_open. They
    // change only the child's copy of the environment.
    setenv("MDBICONV", "UTF-8", 1);
    // Access 97 files carry no code page; this program's users wrote Russian.
    setenv("MDB_JET3_CHARSET", getenv("MDB_JET3_CHARSET") ? getenv("MDB_JET3_CHARSET") : "CP1251", 1);
    unsetenv("MDBOPTS");
    PipeWriter w(out);

    MdbHandle* mdb = mdb_open(job.path.constData(), MDB_NOFLAGS);
    if (!mdb)
        fail(w, "библиотека не смогла открыть файл");
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        fail(w, "не читается список таблиц");
    // The descriptions of all user tables are read before anything is sent, because the catalog
    // message opens with their number. One unreadable description ends the read, even if that
    // table is not wanted.
    std::vector<MdbTableDef*> tables;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (!mdb_is_user_table(entry))
            continue;
        MdbTableDef* table = mdb_read_table(entry);
        if (!table || !mdb_read_columns(table))
            fail(w, *entry->object_name ? std::string("не читается описание таблицы ") + entry->object_name
                                        : std::string("не читается описание одной из таблиц"));
        tables.push_back(table);
    }
    w.begin(CatalogMessage);
    w.u32(uint32_t(mdb->f->jet_version));
    w.u32(uint32_t(tables.size()));
    for (MdbTableDef* t : tables) {
        w.str(t->name, std::strlen(t->name));
        w.u32(t->num_rows);
        w.u32(t->num_cols);
        for (unsigned c = 0; c < t->num_cols; ++c) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, c));
            w.str(col->name, std::strlen(col->name));
            w.u8(uint8_t(col->col_type));
        }
    }
    w.end();
    w.flush();

    // Tables are sent in the order they were asked for, not the file's order. A wanted name that
    // the file lacks is skipped without a message; the parent can tell from the catalog.
    for (const std::string& name : job.wanted) {
        MdbTableDef* table = nullptr;
        for (MdbTableDef* t : tables) {
            // Only ASCII letters are compared without regard to case; Cyrillic names must match
            // byte for byte.
            if (g_ascii_strcasecmp(t->name, name.c_str()) == 0)
                table = t;
        }
        if (!table)
            continue;
        // Called in the child, so whatever it changes in memory is not seen by the parent.
        if (job.hook)
            job.hook(table->name);
        w.begin(TableMessage);
        w.str(table->name, std::strlen(table->name));
        w.end();
        mdb_rewind_table(table);
        uint32_t rows = 0;
        while (mdb_fetch_row(table)) {
            // The declared count bounds the read: a damaged page map cannot make it run on.
            if (++rows > table->num_rows)
                fail(w, "в таблице " + std::string(table->name) +
                            " больше строк, чем записано в её описании (" + std::to_string(table->num_rows) +
                            ")");
            // A row carries neither column names nor a count. Values follow the catalog's column
            // order, and a column of an unsupported type still sends its tag, so positions keep
            // matching.
            w.begin(RowMessage);
            for (unsigned c = 0; c < table->num_cols; ++c)
                writeValue(w, mdb, table, static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c)), rows,
                           job);
            w.end();
        }
        w.begin(TableEndMessage);
        w.u32(rows);
        w.end();
    }
    w.begin(DoneMessage);
    w.end();
    w.flush();
    // No clean-up: the process ends here, and exit handlers belong to the parent's copy of the program.
    _exit(0);
}

QString exitDescription(int status)
{
    if (WIFSIGNALED(status))
        return utf8("процесс чтения завершился аварийно (сигнал %1)").arg(WTERMSIG(status));
    return utf8("процесс чтения завершился с кодом %1").arg(WEXITSTATUS(status));
}

constexpr qsizetype kMaxStderr = 1 << 14;

} // namespace

// Creates the two pipes and forks. If it throws, the destructor does not run, so each failure path
// closes the descriptors opened so far.
Reader::Reader(const ReaderJob& job, const ImportOptions& options) : m_options(options)
{
    int data[2], err[2];
    if (::pipe2(data, O_CLOEXEC) != 0)
        throw ExchangeError(
            utf8("Не удалось начать чтение файла: %1.").arg(QString::fromLocal8Bit(strerror(errno))));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        // close() may overwrite errno, so the cause is saved first.
        const int e = errno;
        ::close(data[0]);
        ::close(data[1]);
        throw ExchangeError(
            utf8("Не удалось начать чтение файла: %1.").arg(QString::fromLocal8Bit(strerror(e))));
    }
    // A megabyte in the pipe (where the system allows it) lets the reader run on while the writer is
    // busy with a batch, rather than both waking each other every 64 KB.
    ::fcntl(data[0], F_SETPIPE_SZ, 1 << 20);
    // The child is a copy of this process that never comes back to it: it touches nothing but the old
    // file, libmdb and the pipe, and leaves with _exit, so no exit handler runs twice. Buffered output
    // would be copied into it as well; empty the buffers first so nothing is printed twice.
    std::fflush(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(data[0]);
        ::close(err[0]);
        ::dup2(err[1], STDERR_FILENO); // the library's warnings, for our messages
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            ::dup2(devnull, STDOUT_FILENO); // it dumps bytes of damaged pages there
        readerMain(job, data[1]);
    }
    // Saved for the same reason as above. The parent must close its copies of the write ends:
    // while one stays open, read() would never report the end of the pipe after the child dies.
    const int forkErrno = errno;
    ::close(data[1]);
    ::close(err[1]);
    m_data = data[0];
    m_err = err[0];
    if (m_pid < 0) {
        ::close(m_data);
        ::close(m_err);
        throw ExchangeError(
            utf8("Не удалось начать чтение файла: %1.").arg(QString::fromLocal8Bit(strerror(forkErrno))));
    }
    m_buf.resize(1 << 18);
}

Reader::~Reader()
{
    // Ends and reaps a child still at work, for instance when the caller gives up after an
    // exception, so no zombie is left.
    stop();
    ::close(m_data);
    ::close(m_err);
}

// Returns the next complete message, waiting for more bytes as needed. Its data points into m_buf,
// so it is good only until the next call, which may move or reallocate the buffer.
Reader::Message Reader::next()
{
    for (;;) {
        const size_t available = m_end - m_pos;
        // Until the header has arrived only its 5 bytes are asked for; after that, the header plus
        // the payload.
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
                // The payload is a single string, so its four-byte length is stepped over to reach
                // the text.
                if (m.type == FailureMessage)
                    throw ReaderFailure{ReaderFailure::Damaged, QString::fromUtf8(m.data + 4, m.size - 4)};
                return m;
            }
        }
        // Room for the whole message after what has arrived of it.
        if (m_buf.size() - m_pos < need || m_end == m_buf.size()) {
            // Moves the unfinished message to the front. With the resize below, this leaves at
            // least one free byte for fill(): a read into zero bytes would return 0 and pass for
            // the child's death.
            std::memmove(m_buf.data(), m_buf.data() + m_pos, available);
            m_pos = 0;
            m_end = available;
        }
        if (need > m_buf.size())
            m_buf.resize(need);
        fill();
    }
}

// To be called after the done message. Any earlier, the child could be blocked on a full pipe that
// nobody reads, and this wait would not end.
void Reader::finish()
{
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    drainErrors();
    // Even after a done message, a signal or a non-zero exit code counts as a failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw ReaderFailure{ReaderFailure::Died, exitDescription(status)};
}

// The library may repeat a warning for many rows; each distinct line is kept once, in order of
// first appearance.
QStringList Reader::libraryMessages() const
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(m_stderr).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!lines.contains(line.trimmed()))
            lines << line.trimmed();
    }
    return lines;
}

// Waits until some bytes arrive and appends them at m_end. The timer starts anew with each call,
// so the limit applies to one silence and not to the whole import; warnings on the error pipe do
// not reset it.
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
        // The short timeout brings the loop round about ten times a second to look at cancellation
        // and the stall limit even when nothing arrives.
        const int rc = ::poll(fds, nfds, 100);
        if (rc < 0 && errno != EINTR)
            throw ReaderFailure{ReaderFailure::Died, QString::fromLocal8Bit(strerror(errno))};
        // The error pipe is emptied during the wait too, or a child with many warnings would block
        // once it filled up.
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
                // The child has been reaped and its number may be given to another process, so
                // stop() must not signal it.
                m_pid = -1;
                drainErrors();
                throw ReaderFailure{ReaderFailure::Died, exitDescription(status)};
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
        // The -1 takes the pipe out of the poll in fill() and ends the loop in drainErrors().
        m_err = -1;
        return;
    }
    // Output past the limit is still read, then dropped, so the child can keep writing. With 16000
    // bytes held, 384 of a 4096-byte chunk are kept.
    const qsizetype room = kMaxStderr - m_stderr.size();
    if (room > 0)
        m_stderr.append(chunk, std::min<qsizetype>(n, room));
}

// Used once the child has been reaped, when all it wrote is already in the pipe, so a poll that
// does not wait is enough.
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
    // Makes repeated calls harmless. The test also matters for kill() itself, where 0 would mean
    // the whole process group and -1 every process that may be signalled.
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
    // Compares with what is left instead of advancing the pointer first, so a huge length from a
    // damaged message cannot overflow it.
    if (size_t(m_end - m_p) < n)
        throw ReaderFailure::brokenExchange();
    const char* p = m_p;
    m_p += n;
    return p;
}

// Takes the column type number the catalog message carries; an unknown one is shown as a number,
// so 99 gives "тип 99".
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

// Must list the same types that writeValue() has cases for; the rest arrive as UnsupportedValue
// with no data.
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
