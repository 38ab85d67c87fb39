#pragma once

// What every suite shares, whatever it tests.

#include "utf8.h"

#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <QString>
#include <QTest>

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

// A whole file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes `bytes` as the whole file; fails the test when that is impossible.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace testutil
