/*
 * Gathers bytes in memory and passes them to the file in large pieces, throwing when opening or
 * writing fails. The destructor writes nothing, so finish() must be called or the buffered tail is
 * lost.
 */
#include "filesink.h"

#include "toolerror.h"

#include <QDir>
#include <QFileInfo>

namespace exchange {

using logtool::ToolError;

namespace {

ToolError writeError(const QFile& file)
{
    return ToolError(QStringLiteral("Не удалось записать файл %1: %2.")
                         .arg(QDir::toNativeSeparators(QFileInfo(file.fileName()).absoluteFilePath()),
                              file.errorString()));
}

} // namespace

FileSink::FileSink(const QString& path) : m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw writeError(m_file);
    m_buffer.reserve(kFlushAt + 4096);
}

FileSink::~FileSink() = default;

void FileSink::flush()
{
    // A short write counts as a failure, and the buffer is cleared only after a full one.
    if (!m_buffer.empty() &&
        m_file.write(m_buffer.data(), qint64(m_buffer.size())) != qint64(m_buffer.size()))
        throw writeError(m_file);
    m_buffer.clear();
}

void FileSink::finish()
{
    flush();
    if (!m_file.flush())
        throw writeError(m_file);
    m_file.close();
}

} // namespace exchange
