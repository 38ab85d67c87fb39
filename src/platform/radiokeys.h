#pragma once

#include <QObject>

class QAbstractButton;
class QButtonGroup;

namespace platform {

// The keyboard of a group of radio buttons as on the old platform: Tab stops at the group once, on its
// checked button (the first when none is checked); the arrow keys go through all of the group's buttons in
// order, round from the last to the first, checking each one they reach.
class RadioKeys : public QObject {
public:
    explicit RadioKeys(QButtonGroup* group);

    // The button where Tab stops; a window gives it the focus when shown.
    QAbstractButton* tabStop() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeTabStop();

    QButtonGroup* m_group;
};

} // namespace platform
