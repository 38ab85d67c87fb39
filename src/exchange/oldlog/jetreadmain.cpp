// radiolog-jetread: reads a log of the old database engine (a Jet file) with mdbtools' libmdb and sends
// its tables, as typed values, to the program that started it (radiolog or logdb), which writes the new
// log. A damaged file can make libmdb crash or loop; in a process of its own that costs nothing but this
// process, and the program's watchdog stops it when it falls silent.
//
//   radiolog-jetread FILE SIZE TABLE...
//
// FILE is the old log, SIZE its length in bytes (no stored length may exceed it), the TABLEs those to send,
// in this order, matched without regard to case. The messages go to descriptor 3 (jetmessages.h); the
// library's own warnings go to standard error, and the bytes it dumps of damaged pages to standard output.
// Exit status 0: everything was sent; 1: the file is damaged (the last message says where); 2: not started
// as the program starts it; 3: the program stopped listening.

#include "jetmessages.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mdbtools.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace exchange;

namespace {

struct Job {
    const char* path = nullptr;
    int64_t fileSize = 0;
    std::vector<std::string> wanted;
};

constexpr int kOut = 3;

class PipeWriter {
public:
    explicit PipeWriter(int fd) : m_fd(fd) { m_buf.reserve(kChunk + 4096); }

    void begin(char type)
    {
        m_start = m_buf.size();
        m_open = true;
        m_buf.push_back(type);
        u32(0);
    }
    void end()
    {
        const uint32_t length = uint32_t(m_buf.size() - m_start - 5);
        std::memcpy(&m_buf[m_start + 1], &length, 4);
        m_open = false;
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

[[noreturn]] void fail(PipeWriter& w, const std::string& what)
{
    w.abandon();
    w.begin(FailureMessage);
    w.str(what);
    w.end();
    w.flush();
    _exit(1);
}

void writeValue(PipeWriter& w, MdbHandle* mdb, MdbTableDef* table, MdbColumn* col, uint32_t row,
                const Job& job)
{
    const int start = col->cur_value_start;
    const int len = col->cur_value_len;
    const unsigned char* p = mdb->pg_buf + start;
    const bool null = len == 0;
    if (start < 0 || len < 0 || size_t(start) + size_t(len) > sizeof(mdb->pg_buf))
        fail(w, "в таблице " + std::string(table->name) + ", строка " + std::to_string(row) + ": столбец " +
                    col->name + " указывает за пределы страницы");
    switch (col->col_type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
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
            stored = size_t(mdb_get_int32(mdb->pg_buf, start)) & 0x3fffffffu;
            if (int64_t(stored) > job.fileSize)
                fail(w, "в таблице " + std::string(table->name) + ", строка " + std::to_string(row) +
                            ": длина текста в столбце " + col->name + " больше самого файла");
        }
        // Whole values: UTF-8 takes at most twice the bytes of the stored UTF-16 or compressed text,
        // and the library cuts everything at its bind size.
        mdb_set_bind_size(mdb, std::max<size_t>(stored, size_t(len)) * 2 + 16);
        char* text = mdb_col_to_string(mdb, mdb->pg_buf, start, col->col_type, len);
        const size_t n = text ? std::strlen(text) : 0;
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

[[noreturn]] void run(const Job& job, int out)
{
    std::signal(SIGINT, SIG_IGN); // Ctrl+C reaches the whole group; the writer decides and stops us
    // What the starting program ignored stays ignored across exec: a crash here must simply end this
    // process.
    for (const int sig : {SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(sig, SIG_DFL);
    setenv("MDBICONV", "UTF-8", 1);
    // Access 97 files carry no code page; this program's users wrote Russian.
    setenv("MDB_JET3_CHARSET", getenv("MDB_JET3_CHARSET") ? getenv("MDB_JET3_CHARSET") : "CP1251", 1);
    unsetenv("MDBOPTS");
    PipeWriter w(out);

    MdbHandle* mdb = mdb_open(job.path, MDB_NOFLAGS);
    if (!mdb)
        fail(w, "библиотека не смогла открыть файл");
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        fail(w, "не читается список таблиц");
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

    for (const std::string& name : job.wanted) {
        MdbTableDef* table = nullptr;
        for (MdbTableDef* t : tables) {
            if (g_ascii_strcasecmp(t->name, name.c_str()) == 0)
                table = t;
        }
        if (!table)
            continue;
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
    std::fflush(nullptr);
    _exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const long long size = argc >= 3 ? std::strtoll(argv[2], &end, 10) : -1;
    if (argc < 3 || *argv[2] == '\0' || *end != '\0' || size < 0 || ::fcntl(kOut, F_GETFD) < 0) {
        std::fputs(
            "radiolog-jetread: эту программу запускают radiolog и logdb, чтобы прочитать журнал прежней "
            "версии (logdb import); сама по себе она не запускается.\n",
            stderr);
        return 2;
    }
    Job job;
    job.path = argv[1];
    job.fileSize = size;
    for (int i = 3; i < argc; ++i)
        job.wanted.emplace_back(argv[i]);
    run(job, kOut);
}
