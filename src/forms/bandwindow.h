#pragma once

// The window «Диапазон»: the records of the chosen filter on a frequency axis beside the band plan.
// A click on a mark moves the main grid's cursor to its record, and the grid's cursor shows on the
// chart; F5 tunes the receiver to it, and while the program follows the receiver its frequency is a
// line that moves. Like the program's other tool windows it stays open beside the main window.

#include <QWidget>
#include <memory>

class BandChart;
class MainList;
class QLabel;
class ReceiverCommands;

namespace data {
class ListSpectrum;
}

namespace Ui {
class BandWindow;
}

class BandWindow : public QWidget {
    Q_OBJECT
public:
    BandWindow(MainList& list, ReceiverCommands* receiverCommands, QWidget* parent = nullptr);
    ~BandWindow() override;

    BandChart* chart;
    QLabel* statusLabel;

    // The log is about to close: nothing of it may stay prepared.
    void forgetLog();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openSpectrum();
    void listChanged();
    void cursorMoved();
    void markClicked(int row);
    void updateStatus();

    std::unique_ptr<Ui::BandWindow> ui;
    MainList& m_list;
    ReceiverCommands* m_receiverCommands;
    std::unique_ptr<data::ListSpectrum> m_spectrum;
    bool m_shownBefore = false;
};
