#pragma once

#include "files.h"

#include <QString>

namespace exchange {

// A file the tool writes, under a hidden temporary name beside its target and renamed into place only
// when complete: a failure leaves nothing behind, and an existing file is never overwritten (not even
// one that appears while the file is being written).
class OutputFile {
public:
    // What the file is, for the messages: another program's list or a new log.
    enum class Content { List, Log };

    explicit OutputFile(const QString& path, Content content = Content::List);

    const QString& tempPath() const { return m_temp.path(); }
    void commit();

private:
    static const QString& checked(const QString& path, Content content);
    QString m_path;
    Content m_content;
    data::TemporaryFile m_temp;
};

} // namespace exchange
