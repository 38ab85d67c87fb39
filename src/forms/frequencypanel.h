#pragma once

// The panel «Что на этой частоте» under the main grid: for the grid's record, or the receiver's frequency
// while the program follows it, the records of the chosen filter within a window about that frequency,
// which of them are on air now and until when, and the services the Table of Frequency Allocations
// gives the band. With no record there, «Новая запись…» opens the editor at that frequency.

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class MainList;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class ReceiverCommands;

namespace data {
class NearbyRecords;
}

class FrequencyPanel : public QWidget {
    Q_OBJECT
public:
    FrequencyPanel(MainList& list, ReceiverCommands* receiverCommands, QWidget* parent = nullptr);
    ~FrequencyPanel() override;

    QLabel* titleLabel;
    QLabel* servicesLabel;
    QTreeWidget* recordsView;
    QDoubleSpinBox* windowBox; // the half width in the display unit; 0 «авто»
    QPushButton* newRecordButton;

    // The list as it is now opened: the display unit as stored (vars.freq_in), its expression, and the
    // chosen filter's condition (empty: none). What was prepared for the list before is let go.
    void setList(const QString& unit, const QString& expression, const QString& condition);
    // The log is about to close: nothing of it may stay prepared.
    void forgetLog();
    // What «now» is (UTC); the program's clock unless a test sets one.
    void setClock(std::function<QDateTime()> clock);
    // Reads the window anew for the grid's record or the followed frequency.
    void refresh();
    // The frequency the panel is about, in hertz; none when there is none.
    std::optional<double> frequency() const { return m_hz; }

signals:
    // «Новая запись…» at that frequency.
    void newRecordRequested(double hz);

protected:
    void showEvent(QShowEvent* event) override;

private:
    double unitFactor() const;
    QString shownFrequency(double hz) const;
    double halfWidth(double hz) const;
    QString windowUnit() const; // the window's unit: the display unit, kilohertz for wavelengths

    MainList& m_list;
    ReceiverCommands* m_receiverCommands;
    QString m_unit;
    QString m_expression;
    QString m_condition;
    std::unique_ptr<data::NearbyRecords> m_nearby;
    std::function<QDateTime()> m_clock;
    bool m_following = false;
    std::optional<double> m_receiverHz;
    std::optional<double> m_hz;
};
