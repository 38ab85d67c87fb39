#pragma once

#include <QString>

namespace data {

// The main list's statement: k, the frequency through the display unit's expression as fr, qth and pr,
// narrowed by a filter condition (empty: none), in frequency order. The window, the filter editor's check,
// the tool's filter check and exports all run this one text.
QString listQueryText(const QString& expression, const QString& condition);

} // namespace data
