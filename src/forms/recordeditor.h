#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class MainList;
class ReceiverCommands;
class ReceptionList;

namespace data {
class Connection;
class Query;
class Transaction;
} // namespace data

namespace platform {
class ComboBox;
} // namespace platform

namespace Ui {
class RecordEditor;
}

// The observation editor: one record of the log for editing, or an empty form for a new one.
class RecordEditor : public QWidget {
    Q_OBJECT
public:
    // What the next show puts in the boxes. The numbers are those the old program stored for them.
    enum class Mode { None = 0, Edit = 1, Add = 2 };
    Q_ENUM(Mode)

    // `receiver` fills «Частота приема» and the modulation from the receiver («С приёмника»); none: the
    // button is not there.
    RecordEditor(data::Connection& connection, MainList& list, ReceiverCommands* receiver = nullptr,
                 QWidget* parent = nullptr);
    ~RecordEditor() override;

    QLabel* rxFrequencyCaption;
    QLineEdit* rxFrequencyEdit;
    QLabel* rxFrequencyUnit; // «Гц» beside the box: the unit of a bare number
    QLabel* txFrequencyCaption;
    QLineEdit* txFrequencyEdit;
    QLabel* txFrequencyUnit;
    QLabel* dateCaption;
    QLineEdit* dateEdit;
    QLabel* placeCaption;
    QLineEdit* placeEdit;
    QLabel* originCaption;
    QLineEdit* originEdit;
    QLabel* modeCaption;
    platform::ComboBox* modeBox;
    QLabel* typeCaption;
    platform::ComboBox* typeBox;
    QLabel* serviceCaption;
    QLineEdit* serviceEdit;
    QLabel* ownerCaption;
    QLineEdit* ownerEdit;
    QLabel* callSignsCaption;
    QPlainTextEdit* callSignsMemo;
    QLabel* descriptionCaption;
    QPlainTextEdit* descriptionMemo;
    QPushButton* saveButton;
    QPushButton* cancelButton;
    QPushButton* takeButton;       // «С приёмника»
    QLabel* onAirCaption;          // «В эфире (UTC)»
    QLineEdit* onAirEdit;          // the record's times on air, «0600-0700 Mo-Fr; 1800-1900»
    QPushButton* markButton;       // «Отметить приём»
    QPushButton* receptionsButton; // «Приёмы…»: receptionList
    ReceptionList* receptionList;  // the record's receptions, a small window of the editor's

    data::Query* recordQuery;   // the record: loads it and runs the save statements
    data::Query* pickListQuery; // the pick lists

    // Edit: the record under the main grid's cursor; Add: a new record; None (before the grid commands ever
    // chose) edits the record under the cursor as well, or shows a new record's form when the list is empty.
    // Set by the grid commands; set while the window is visible, it applies from the next show.
    Mode mode = Mode::None;

    // The key of the record loaded by the last show in edit mode.
    int32_t loadedKey() const { return m_loadedKey; }

    // The grid's commands: a double-click brings the window up as it is, F3 and Insert choose the mode of
    // its next show first. Showing the window while it is open only brings it to the front: it refills
    // its boxes when it becomes visible, so F3 or Insert then change the mode of its next save, not what
    // it shows.
    void bringUp();
    void editCurrent();
    void addNew();
    // A new record at `hz`, today, with the receiver's modulation while the program follows it.
    void addAt(double hz);

    void cancel();
    void save();
    void loadBoxes();
    // «С приёмника»: the receiver's frequency and modulation into their boxes, once it answers.
    void takeFromReceiver();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct SavedBox;
    using SavedBoxes = std::vector<SavedBox>;

    void fillPickList(platform::ComboBox* box, const QString& sql);
    bool settleBareFrequencies();
    QString listUnit();
    void loadRecord();
    void clearBoxes();
    SavedBoxes readBoxes(bool editing) const;
    void bindBoxes(const SavedBoxes& boxes, const QString& sql);
    [[noreturn]] void recordGone(const QString& sql);
    void refreshList(bool editing, data::Transaction* together);
    void giveFocusToList();

    std::unique_ptr<Ui::RecordEditor> ui;
    MainList& m_list;
    ReceiverCommands* m_receiver;
    int32_t m_loadedKey = 0;
    bool m_shownBefore = false;
    // The last show went through to its end, so the boxes hold the record it loaded (or a new one's form).
    bool m_loaded = false;
    // What the last show put in the boxes: the record m_loadedKey (true) or a new record's form. The save
    // does what the window shows, whatever the mode was set to since.
    bool m_showsRecord = false;
    // The frequency boxes' texts as the last show put them: what the user has not typed is not asked about.
    QString m_shownRx;
    QString m_shownTx;
    QString m_loadedOnAir; // the times on air as the last show put them in their line
};
