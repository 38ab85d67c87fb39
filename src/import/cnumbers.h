#pragma once

#include <clocale>
#include <locale.h>

namespace exchange {

// While it lives, the C library prints and reads numbers on this thread in the "C" locale (a point for
// the decimal separator), whatever locale the program was started in. For libraries that print numbers
// into files through printf, such as libxlsxwriter. Only this thread's locale changes (uselocale), so
// other threads are not disturbed.
class CNumbers {
public:
    CNumbers();
    ~CNumbers();
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    locale_t m_previous;
};

} // namespace exchange
