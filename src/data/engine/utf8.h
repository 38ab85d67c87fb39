#pragma once

#include <QString>

namespace data {

// Our texts are written as UTF-8 literals (the build forbids implicit conversions from char*).
inline QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace data
