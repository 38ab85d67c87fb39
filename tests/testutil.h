#pragma once

// What every suite shares, whatever it tests.

#include "utf8.h"

#include <QLocale>
#include <QString>

namespace testutil {

// Test texts are full of Russian literals; a short name keeps tables readable.
inline QString u(const char* utf8)
{
    return data::utf8(utf8);
}

// Numbers and dates read the same on every machine.
inline void useRussianLocale()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

// The message of the `E` that `f` throws, or "<no error>" (which no expected message contains).
template <typename E, typename F> QString errorOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace testutil
