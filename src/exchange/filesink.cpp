/*
 * Bytes gather in memory and go to the descriptor in large pieces; finish() must come last, since
 * the destructor closes without flushing.
 */
#include "filesink.h"

#include "files.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace exchange {

WriteFailure::WriteFailure(int error) : ExchangeError(data::errnoText(error)), m_error(error) {}

FileSink::FileSink(const QString& path)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw WriteFailure(errno);
    m_buffer.reserve(kFlushAt + 4096);
}

FileSink::~FileSink()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FileSink::flush()
{
    std::string_view rest(m_buffer);
    while (!rest.empty()) {
        const ssize_t n = ::write(m_fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw WriteFailure(n < 0 ? errno : EIO);
        // write() may take only part of the bytes; the loop sends the remainder.
        rest.remove_prefix(size_t(n));
    }
    m_buffer.clear();
}

void FileSink::finish()
{
    flush();
    const int fd = m_fd;
    // Cleared before close(), so the destructor does not close the descriptor again when this
    // throws.
    m_fd = -1;
    if (::close(fd) != 0)
        throw WriteFailure(errno);
}

} // namespace exchange
