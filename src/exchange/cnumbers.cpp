#include "cnumbers.h"

#include <stdexcept>

namespace exchange {

namespace {

locale_t classicLocale()
{
    // Made once and kept for the life of the program: uselocale() needs it to outlive every guard.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (!c)
        throw std::runtime_error("newlocale(\"C\") failed");
    return c;
}

} // namespace

CNumbers::CNumbers() : m_previous(uselocale(classicLocale())) {}

CNumbers::~CNumbers()
{
    uselocale(m_previous);
}

} // namespace exchange
