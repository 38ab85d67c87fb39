#pragma once

// Hamlib keeps its list of models and its debug level in globals that nothing guards: every call that
// may touch them (rig_init, the model list, rig_cleanup) runs under this one lock, and the library's
// debug output, which would otherwise go to the terminal, is switched off before the first. The first
// call also sets the C library's numeric locale to "C", which Hamlib needs (see there): it should come
// from the GUI thread, before any other thread uses Hamlib.

#include <mutex>

namespace receiver {

std::unique_lock<std::mutex> lockHamlib();

} // namespace receiver
