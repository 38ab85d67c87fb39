#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace data {
class Query;
} // namespace data

namespace platform {
class ComboBox;
} // namespace platform

namespace Ui {
class TFreq_edit;
}

// The observation editor: one record of the log for editing, or an empty form for a new one.
class TFreq_edit : public QWidget {
    Q_OBJECT
public:
    explicit TFreq_edit(QWidget* parent = nullptr);
    ~TFreq_edit() override;

    QLabel* Label2;
    QLineEdit* Edit1;
    QLabel* Label1;
    QLineEdit* Edit2;
    QLabel* Label3;
    QLineEdit* Edit3;
    QLabel* Label4;
    QLineEdit* Edit4;
    QLabel* Label5;
    QLineEdit* Edit6;
    QLabel* Label6;
    platform::ComboBox* edit5;
    QLabel* Label11;
    platform::ComboBox* edit9;
    QLabel* Label7;
    QLineEdit* Edit7;
    QLabel* Label8;
    QLineEdit* Edit8;
    QLabel* Label9;
    QPlainTextEdit* Memo1;
    QLabel* Label10;
    QPlainTextEdit* Memo2;
    QPushButton* BtnSave;
    QPushButton* BtnCancel;

    data::Query* ADOQuery1; // the record: loads it and runs the save statements
    data::Query* ADOQuery2; // the pick lists

    // 1: edit the record under the main grid's cursor; 2: a new record. Set by the grid commands; set while
    // the window is visible, it applies from the next show.
    int32_t edit_mode = 0;

    void BtnCancelClick();
    void BtnSaveClick();
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillPickList(platform::ComboBox* box, const QString& sql);

    std::unique_ptr<Ui::TFreq_edit> ui;
    bool m_shownBefore = false;
    // The last show went through to its end, so the boxes hold the record it loaded (or a new one's form).
    bool m_loaded = false;
    // What the last show put in the boxes: the record edit_k (true) or a new record's form. The save does
    // what the window shows, whatever edit_mode was set to since.
    bool m_showsRecord = false;
};

// The key of the record loaded by the last show in edit mode.
extern int32_t edit_k;

extern TFreq_edit* Freq_edit;
