#pragma once

// The reading half of the import (jetimport.h). A program of its own, radiolog-jetread (jetreadmain.cpp),
// opens the old file with libmdb and streams its tables through a pipe as typed values (jetmessages.h);
// Reader starts it and is this process's end of the pipe, with the watchdog. Only that program ever
// calls into libmdb.

#include "exchangeerror.h"
#include "jetimport.h"
#include "jetmessages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace exchange {

struct ReaderJob {
    QByteArray path; // absolute, in the file system's encoding
    qint64 fileSize = 0;
    std::vector<std::string> wanted; // tables to read, in this order; matched without regard to case
};

struct ReaderFailure {
    // NotStarted: the program ended as the system ends one it cannot run (a library missing), before a
    // word of the exchange.
    enum Kind { Damaged, Died, NotStarted, Stalled, Cancelled } kind;
    QString detail;

    // The messages make no sense: the reading process broke off or wrote something else.
    static ReaderFailure brokenExchange();
};

class Reader {
public:
    struct Message {
        char type = 0;
        const char* data = nullptr; // valid until the next call of next()
        uint32_t size = 0;
    };

    // Starts the reading process. Throws ExchangeError when it cannot be started.
    Reader(const ReaderJob& job, const ImportOptions& options);
    ~Reader(); // a reader still running is killed
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next whole message. Throws ReaderFailure when the reader reports damage, dies, falls silent for
    // longer than the stall timeout, or the import is cancelled.
    Message next();

    // After the last message: the reader must end by itself, and well.
    void finish();

    // What the library printed, one line per message, repeated lines once.
    QStringList libraryMessages() const;

private:
    void fill();
    void readErrors();
    void drainErrors();
    void stop();

    ImportOptions m_options;
    pid_t m_pid = -1;
    int m_data = -1;
    int m_err = -1;
    std::vector<char> m_buf;
    size_t m_pos = 0;
    size_t m_end = 0;
    QByteArray m_stderr;
    bool m_spoke = false; // a message came
};

// Reads a message's payload; the reader wrote it, so a short payload means the pipe is broken.
class Payload {
public:
    explicit Payload(const Reader::Message& m) : m_p(m.data), m_end(m.data + m.size) {}
    uint8_t byte() { return uint8_t(*take(1)); }
    uint32_t u32() { return get<uint32_t>(); }
    int64_t i64() { return get<int64_t>(); }
    double f64() { return get<double>(); }
    std::string_view str()
    {
        const uint32_t n = u32();
        return {take(n), n};
    }

private:
    template <typename T> T get()
    {
        T v;
        std::memcpy(&v, take(sizeof v), sizeof v);
        return v;
    }
    const char* take(size_t n);

    const char* m_p;
    const char* m_end;
};

// The old file's column types and formats, in words.
QString typeName(int type);
bool isSupportedType(int type); // one the reader sends as a value
QString formatName(uint32_t version);

} // namespace exchange
