#include "hamlibglobal.h"

#include <clocale>
#include <hamlib/rig.h>

namespace receiver {

std::unique_lock<std::mutex> lockHamlib()
{
    static std::mutex mutex;
    std::unique_lock<std::mutex> lock(mutex);
    static const bool ready = [] {
        rig_set_debug(RIG_DEBUG_NONE);
        // Hamlib (4.5) keeps the numeric locale's name, sets "C", reads numbers and sets the kept name
        // back; by then its own call has freed the name, unless the numeric locale was "C" already. The
        // program formats numbers for people through QLocale, never the C library, so "C" it is, for good.
        std::setlocale(LC_NUMERIC, "C");
        return true;
    }();
    (void)ready;
    return lock;
}

} // namespace receiver
