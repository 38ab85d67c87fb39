#pragma once

// The log on a frequency axis: the main list's records as marks over the spectrum from 3 kHz to
// 3000 GHz, coloured by service, beside the strip of the services the Radio Regulations give each band.
// The axis is logarithmic while the view spans a decade or more and linear when zoomed in closer; its
// labels are in the display unit (wavelength included). The wheel zooms about the pointer, a drag pans,
// the keys do both, and a click on a mark picks the first of its records.

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace data {
class ListSpectrum;
}

class BandChart : public QWidget {
    Q_OBJECT
public:
    static constexpr double kLowest = 3e3;   // hertz
    static constexpr double kHighest = 3e12; // 3000 GHz
    // Pixels a mark covers: records closer than this on the screen are one mark, with their count.
    static constexpr int kMarkWidth = 4;

    // A mark: the records of the list in [lowHz, highHz), `count` of them from row `first`.
    struct Mark {
        int x = 0; // left pixel
        double lowHz = 0;
        double highHz = 0;
        int first = 0;
        int count = 0;
        QString service; // of the first record
    };

    explicit BandChart(QWidget* parent = nullptr);
    ~BandChart() override;

    // What the marks count; null shows no marks.
    void setSpectrum(data::ListSpectrum* spectrum);
    // The display unit as stored («Гц», «КГц», «МГц», «ГГц», «метры»).
    void setUnit(const QString& unit);
    // The view, in hertz, kept within the axis' ends.
    void setView(double lowHz, double highHz);
    double viewLow() const { return m_low; }
    double viewHigh() const { return m_high; }
    bool isLogarithmic() const;
    // The frequencies drawn as lines: the grid's current record's and the receiver's (none: no line).
    void setCursorFrequency(std::optional<double> hz);
    void setReceiverFrequency(std::optional<double> hz);
    std::optional<double> cursorFrequency() const { return m_cursor; }
    std::optional<double> receiverFrequency() const { return m_receiver; }
    // The list changed: the marks are counted again.
    void refresh();

    // The marks as now drawn, left to right.
    const std::vector<Mark>& marks();
    // The pixel of a frequency and the frequency of a pixel, in the view.
    double xOf(double hz) const;
    double hzAt(double x) const;
    // Steps of the wheel and the keys: a zoom by `factor` (above 1: closer) about pixel `x`, a pan by
    // `pixels` (positive: to higher frequencies).
    void zoomAbout(double x, double factor);
    void pan(double pixels);
    // A frequency as the axis labels it, in the display unit, to `digits` significant digits, and the
    // view's two ends.
    QString frequencyText(double hz, int digits = 9) const;
    QString viewText() const;

signals:
    // A mark was clicked: the row of its first record in the list.
    void markClicked(int row);
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect plotArea() const;
    QRect stripArea() const;
    void countMarks();
    void drawAxis(QPainter& p, const QRect& plot);
    void drawMarks(QPainter& p, const QRect& plot);
    void drawStrip(QPainter& p, const QRect& strip);
    void drawLegend(QPainter& p, const QRect& plot);
    void drawLine(QPainter& p, const QRect& plot, std::optional<double> hz, const QColor& colour);
    const Mark* markAt(int x) const;

    data::ListSpectrum* m_spectrum = nullptr;
    QString m_unit;
    double m_low = kLowest;
    double m_high = kHighest;
    std::optional<double> m_cursor;
    std::optional<double> m_receiver;
    std::vector<Mark> m_marks;
    bool m_counted = false;
    std::optional<QPoint> m_pressed; // where a drag started
    double m_dragLow = 0, m_dragHigh = 0;
    bool m_dragged = false;
};

// The colour of a service's marks: the same for a name wherever it shows.
QColor serviceColour(const QString& service);
