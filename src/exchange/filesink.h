#pragma once

#include "exchangeerror.h"

#include <QString>
#include <string>
#include <string_view>

namespace exchange {

// A write to the file being made failed. The message says what the system said; only the caller knows the
// file's own name (the writer writes under a temporary one), and the export puts it in.
class WriteFailure : public ExchangeError {
public:
    explicit WriteFailure(int error);
    int error() const { return m_error; }

private:
    int m_error;
};

// Bytes written to a file through a large buffer of our own, failing loudly: a full disk must not leave a
// list cut short without a word.
class FileSink {
public:
    explicit FileSink(const QString& path);
    ~FileSink();
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void write(std::string_view bytes)
    {
        m_buffer.append(bytes);
        if (m_buffer.size() >= kFlushAt)
            flush();
    }
    void write(char c) { m_buffer.push_back(c); }
    void write(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        write(std::string_view(utf8.constData(), size_t(utf8.size())));
    }
    // Writes what is buffered and closes the file.
    void finish();

private:
    static constexpr size_t kFlushAt = size_t(1) << 20;
    void flush();
    int m_fd = -1;
    std::string m_buffer;
};

} // namespace exchange
