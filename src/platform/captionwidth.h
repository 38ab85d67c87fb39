#pragma once

// The width a window needs for a window manager's title bar to show its caption whole, beside the
// window's icon and its buttons.

class QString;

namespace platform {

int captionWidth(const QString& caption);

} // namespace platform
