#pragma once

#include <QWidget>
#include <array>
#include <memory>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace platform {
class RadioKeys;
}

namespace Ui {
class TFreq_opt;
}

// The display options window: chooses the unit in which the main grid shows frequencies and stores it.
// It has no query of its own and runs its statements in the main window's auxiliary query.
class TFreq_opt : public QWidget {
    Q_OBJECT
public:
    explicit TFreq_opt(QWidget* parent = nullptr);
    ~TFreq_opt() override;

    QGroupBox* RadioGroup1; // only a frame: the buttons over it belong to the window
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QRadioButton* RadioButton4;
    QRadioButton* RadioButton5;
    QPushButton* Button1;
    QPushButton* Button2;
    // The one exclusive group of the five radio buttons.
    QButtonGroup* unitGroup;

    void FormShow();
    void Button2Click();
    void Button1Click();

    // The stored unit of each radio button, in order 1 to 5.
    static const std::array<QString, 5>& units();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::array<QRadioButton*, 5> radioButtons() const;

    std::unique_ptr<Ui::TFreq_opt> ui;
    platform::RadioKeys* m_unitKeys;
    bool m_shownBefore = false;
};

extern TFreq_opt* Freq_opt;
