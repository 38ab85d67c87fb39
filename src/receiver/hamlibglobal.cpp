#include "hamlibglobal.h"

#include <hamlib/rig.h>

namespace receiver {

std::unique_lock<std::mutex> lockHamlib()
{
    static std::mutex mutex;
    std::unique_lock<std::mutex> lock(mutex);
    static const bool quiet = [] {
        rig_set_debug(RIG_DEBUG_NONE);
        return true;
    }();
    (void)quiet;
    return lock;
}

} // namespace receiver
