#pragma once

// The editor's list of a record's receptions, the newest first, with «Отметить приём» (a reception now,
// with the receiver's frequency, modulation and level) and «Удалить приём» for the chosen one.

#include <QWidget>

class QListWidget;
class QPushButton;
class ScanCommands;
struct sqlite3;

class ReceptionList : public QWidget {
    Q_OBJECT
public:
    explicit ReceptionList(QWidget* parent = nullptr);

    QListWidget* receptionsView;
    QPushButton* markButton;
    QPushButton* removeReceptionButton;

    // What «Отметить приём» asks; none: the button is not there.
    void setMarker(ScanCommands* marker);
    // The record shown (0: a new record, which has none yet).
    void setRecord(sqlite3* db, qint64 key);
    void reload();
    // A reception of record `key` was written elsewhere (F11 in the main window).
    void receptionAdded(qint64 key);

protected:
    // The log may close while the window is hidden: the handle is not kept.
    void hideEvent(QHideEvent* event) override;

private:
    void mark();
    void removeChosen();

    ScanCommands* m_marker = nullptr;
    sqlite3* m_db = nullptr;
    qint64 m_key = 0;
};
