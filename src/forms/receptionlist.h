#pragma once

// The editor's window «Приёмы»: a record's receptions, the newest first, with «Отметить приём» (a reception
// now, with the receiver's frequency, modulation and level) and «Удалить приём» for the chosen one; the
// chosen one's report, place and note are typed below the list and kept by «Сохранить приём» (or Enter).

#include <QWidget>

class QLabel;
class QLineEdit;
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
    QLineEdit* reportBox;
    QLineEdit* placeBox;
    QLineEdit* noteBox;
    QPushButton* saveReceptionButton;
    QLabel* messageLabel; // why the typed report was not kept

    // What «Отметить приём» asks; none: the button is not there.
    void setMarker(ScanCommands* marker);
    // The record shown (0: a new record, which has none yet).
    void setRecord(sqlite3* db, qint64 key);
    void reload();
    // «Отметить приём» for the record shown.
    void mark();
    // A reception of record `key` was written elsewhere (F11 in the main window).
    void receptionAdded(qint64 key);

private:
    void removeChosen();
    void showChosen();
    // Lists the record's receptions again, the one of `id` chosen (none: the newest).
    void reloadChoosing(qint64 id);
    void saveChosen();
    qint64 chosenId() const;

    ScanCommands* m_marker = nullptr;
    sqlite3* m_db = nullptr;
    qint64 m_key = 0;
};
