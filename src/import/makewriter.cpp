/*
 * Hands the caller ownership of a new CSV writer for `path`.
 */
#include "writers.h"

namespace exchange {

std::unique_ptr<Writer> makeWriter(Format format, const QString& path)
{
    if (format == Format::Csv)
        return makeCsvWriter(path);
    return nullptr;
}

} // namespace exchange
