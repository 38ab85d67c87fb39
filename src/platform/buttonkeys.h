#pragma once

namespace platform {

// Enter, or the keypad's Enter, on a focused push button presses it, in every window of the program, as
// on the old platform; Qt itself does so only in dialogs. Installing it again changes nothing.
void enterPressesButtons();

} // namespace platform
