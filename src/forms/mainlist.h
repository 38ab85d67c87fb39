#pragma once

#include <QtGlobal>

class QWidget;

namespace data {
class Query;
}

// What the tool windows ask of the main window: its list of observations, the list built anew, and the
// focus back. The tool windows know this much of the main window and no more.
class MainList {
public:
    // The list's data set; its current record is the one F3 edits.
    virtual data::Query& list() = 0;
    // The saved filters or the display unit have changed: the chooser and the list are built anew, as on
    // show, with the first filter chosen.
    virtual void rebuildList() = 0;
    // The list read again, with the cursor on the record of key (or where the data set puts it when the
    // key is gone).
    virtual void requeryAt(qint64 key) = 0;
    // The window the focus goes back to.
    virtual QWidget& listWindow() = 0;

protected:
    ~MainList() = default;
};
