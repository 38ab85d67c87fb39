#pragma once

#include <QFile>
#include <QString>
#include <string>
#include <string_view>

namespace exchange {

// Bytes written to a file through a large buffer of our own (QFile's is small), failing loudly: a full
// disk must not leave a list cut short without a word.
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
    QFile m_file;
    std::string m_buffer;
};

} // namespace exchange
