#pragma once

// What every suite shares, whatever it tests.

#include "numbers.h"
#include "utf8.h"

#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <QString>
#include <QTest>
#include <clocale>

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

// The tests run where the users are, under ru_RU.UTF-8: a suite that needs the locale fails on a machine
// without it (scripts/install-deps.sh makes it), it never passes by quietly running in another.
inline void requireLocale(const char* name)
{
    const char* before = std::setlocale(LC_ALL, nullptr);
    const QByteArray previous = before ? QByteArray(before) : QByteArray("C");
    const bool present = std::setlocale(LC_ALL, name) != nullptr;
    std::setlocale(LC_ALL, previous.constData());
    QVERIFY2(present, qPrintable(QStringLiteral("the locale %1 is missing on this machine; "
                                                "scripts/install-deps.sh generates it")
                                     .arg(QString::fromLatin1(name))));
}

// The C library's locale and Qt's default as the program has them when started under LC_ALL=`name`
// (QCoreApplication calls setlocale(LC_ALL, "")), for the life of the object.
class ProgramLocale {
public:
    explicit ProgramLocale(const char* name)
        : m_previousC(std::setlocale(LC_ALL, nullptr)), m_previousEnv(qgetenv("LC_ALL")),
          m_hadEnv(qEnvironmentVariableIsSet("LC_ALL")), m_previousQt(QLocale())
    {
        qputenv("LC_ALL", name);
        m_ok = std::setlocale(LC_ALL, "") != nullptr;
        QLocale::setDefault(data::programLocale(QLocale(QString::fromLatin1(name))));
    }
    ~ProgramLocale()
    {
        if (m_hadEnv)
            qputenv("LC_ALL", m_previousEnv);
        else
            qunsetenv("LC_ALL");
        std::setlocale(LC_ALL, m_previousC.constData());
        QLocale::setDefault(m_previousQt);
    }
    ProgramLocale(const ProgramLocale&) = delete;
    ProgramLocale& operator=(const ProgramLocale&) = delete;
    // Whether the machine has the locale.
    bool ok() const { return m_ok; }

private:
    QByteArray m_previousC;
    QByteArray m_previousEnv;
    bool m_hadEnv;
    QLocale m_previousQt;
    bool m_ok = false;
};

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
