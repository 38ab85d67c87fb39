#pragma once

#include "files.h"

#include <QString>

namespace exchange {

// A list file written under a hidden temporary name beside its target and renamed into place only when
// complete: a failure leaves nothing behind, and an existing file is never overwritten (not even one
// that appears while the file is being written).
class OutputFile {
public:
    explicit OutputFile(const QString& path);

    const QString& tempPath() const { return m_temp.path(); }
    void commit();

private:
    static const QString& checked(const QString& path);
    QString m_path;
    data::TemporaryFile m_temp;
};

} // namespace exchange
