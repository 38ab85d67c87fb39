#pragma once

#include <QWidget>
#include <array>
#include <memory>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;

class MainList;

namespace data {
class Query;
}

namespace platform {
class RadioKeys;
}

namespace Ui {
class DisplayOptions;
}

// The display options window: chooses the unit in which the main grid shows frequencies and stores it.
// It has no query of its own: it runs its statements in the query it is given (the main window's command
// query).
class DisplayOptions : public QWidget {
    Q_OBJECT
public:
    DisplayOptions(data::Query& commandQuery, MainList& list, QWidget* parent = nullptr);
    ~DisplayOptions() override;

    QGroupBox* unitFrame; // only a frame: the buttons over it belong to the window
    QRadioButton* hertzButton;
    QRadioButton* kilohertzButton;
    QRadioButton* megahertzButton;
    QRadioButton* gigahertzButton;
    QRadioButton* metresButton;
    QPushButton* saveButton;
    QPushButton* cancelButton;
    // The one exclusive group of the five radio buttons.
    QButtonGroup* unitGroup;

    void showStoredUnit();
    void cancel();
    void save();

    // The stored unit of each radio button, in order 1 to 5.
    static const std::array<QString, 5>& units();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::array<QRadioButton*, 5> radioButtons() const;

    std::unique_ptr<Ui::DisplayOptions> ui;
    data::Query& m_query;
    MainList& m_list;
    platform::RadioKeys* m_unitKeys;
    bool m_shownBefore = false;
};
