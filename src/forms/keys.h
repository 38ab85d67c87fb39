#pragma once

// Every key of every window, as the «Клавиши» window lists it. Both man pages say the same, and a test
// holds them to this table.

#include <QStringView>
#include <span>

namespace forms {

struct KeyEntry {
    QStringView window; // the group: the window by its caption
    QStringView keys;   // the keys, in Qt's names, ", " between keys that do the same
    QStringView action; // what they do there
};

// In the order shown, the entries of one window together, the main window first.
std::span<const KeyEntry> keyTable();

} // namespace forms
