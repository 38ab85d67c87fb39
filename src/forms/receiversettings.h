#pragma once

// The window «Приёмник»: which receiver the program talks to (a Hamlib model; for NET rigctl the
// host:port of Gqrx, SDR++ or rigctld, for a receiver on a port its device and speed), a check of the
// connection that says what it read or what failed, and OK that stores the choice with the user's
// settings. It talks to the receiver only through the program's receiver control, whose thread does the
// waiting; Cancel gives the control back its settings from before.

#include "settings.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

struct sqlite3;

namespace Ui {
class ReceiverSettings;
}

namespace receiver {
class Control;
struct Reading;
} // namespace receiver

class ReceiverSettings : public QDialog {
    Q_OBJECT
public:
    explicit ReceiverSettings(receiver::Control* control, QWidget* parent = nullptr);
    ~ReceiverSettings() override;

    QLineEdit* modelSearchEdit; // narrows the model list to the models whose names hold every word typed
    QComboBox* modelBox;
    QLineEdit* addressEdit;
    QLineEdit* deviceEdit;
    QComboBox* speedBox;
    QSpinBox* timeoutBox;
    QPushButton* checkButton;
    QLabel* resultLabel;
    QSpinBox* dwellBox;     // the scan's: milliseconds on each record
    QSpinBox* thresholdBox; // dB over S9 that stops it
    QSpinBox* delayBox;     // milliseconds held after the signal has gone
    QCheckBox* skipBox; // «Пропускать при сканировании» for the record under the grid's cursor
    QPushButton* okButton;
    QPushButton* cancelButton;

    // The record the lockout box is for at the next show (0: none), in the log `db`.
    void setScanRecord(sqlite3* db, qint64 key);

    // The settings as the boxes show them.
    receiver::Settings edited() const;

    // What a successful check says: "Приёмник отвечает: 7 100,000 кГц, USB, полоса 2,8 кГц."
    static QString readingText(const receiver::Reading& reading);

signals:
    void saved(const receiver::Settings& settings);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void loadSettings();
    void checkClick();
    void okClick();
    void modelChanged();
    void showModels(const QString& search);
    void fill(const receiver::Settings& settings);

    std::unique_ptr<Ui::ReceiverSettings> ui;
    receiver::Control* m_control;
    sqlite3* m_scanDb = nullptr;
    qint64 m_scanKey = 0;
    receiver::Settings m_before; // the control's settings when the window was shown
    bool m_checking = false;
    bool m_shownBefore = false;
};
