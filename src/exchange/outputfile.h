#pragma once

#include "files.h"

#include <QString>
#include <optional>

namespace exchange {

// A file the tool writes, complete or not at all, beside its target and put in place only when complete:
// a failure leaves nothing behind, and an existing file is never overwritten (not even one that appears
// while the file is being written). A list is written to an unnamed file linked in at the end, so not even
// a kill leaves a temporary behind; where the file system has no unnamed files, and for a log (whose
// engine needs a name), it is a hidden temporary that the next command on the same target removes.
class OutputFile {
public:
    // What the file is, for the messages: another program's list or a new log.
    enum class Content { List, Log };

    explicit OutputFile(const QString& path, Content content = Content::List);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // A path that opens the file being written (for an unnamed file, its descriptor under /proc).
    const QString& tempPath() const { return m_tempPath; }
    const QString& path() const { return m_path; }
    void commit();

private:
    static const QString& checked(const QString& path, Content content);
    [[noreturn]] void refuseCommit() const;
    QString m_path;
    Content m_content;
    int m_unnamed = -1;
    std::optional<data::TemporaryFile> m_named;
    QString m_tempPath;
};

} // namespace exchange
