#pragma once

#include <QString>

namespace exchange {

// A file written under a hidden temporary name beside its target and renamed into place only when
// complete: a failure leaves nothing behind, and an existing file is never overwritten (not even one
// that appears while the file is being written).
class OutputFile {
public:
    explicit OutputFile(const QString& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const QString& tempPath() const { return m_temp; }
    void commit();

private:
    QString m_path;
    QString m_temp;
    bool m_committed = false;
};

} // namespace exchange
