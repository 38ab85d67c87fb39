#pragma once

#include <clocale>
#include <locale.h>

namespace exchange {

// While it lives, the C library works on this thread in the "C" locale, so numbers are printed and read
// with a point whatever locale the program was started in. For libraries that print numbers into files
// through printf, such as libxlsxwriter (which copies text as UTF-8 bytes, so the C character type does
// not matter to it). Only this thread's locale changes (uselocale): other threads are not disturbed.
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
