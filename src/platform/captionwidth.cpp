#include "captionwidth.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <algorithm>

namespace platform {

int captionWidth(const QString& caption)
{
    // Title bars draw in a bold font of their own, most often larger than the windows' 11 pixels; the
    // caption is measured in a bold 13-pixel one, and room is left for the icon and three buttons.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(std::max(13, font.pixelSize()));
    const int buttons = 3 * 26 + 40;
    return QFontMetrics(font).horizontalAdvance(caption) + buttons;
}

} // namespace platform
