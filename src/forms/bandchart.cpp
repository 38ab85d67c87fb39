/*
 * Draws the records of a list as coloured marks on a frequency axis and turns mouse and key input
 * into changes of the view. The ends m_low and m_high drive everything: xOf and hzAt map between
 * hertz and pixels, and the ratio of the ends picks the scale. Zooms and pans end in setView,
 * which clamps the ends, outdates the marks and announces the change. Marks are counted lazily, by
 * the next paint or call of marks(), whenever m_counted is false. markAt reads them as they stand,
 * so a count must come before it.
 */
#include "bandchart.h"

#include "bandplan.h"
#include "listspectrum.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr int kMargin = 8;
constexpr int kAxisHeight = 22;    // the axis' labels
constexpr int kStripHeight = 34;   // the band plan
constexpr double kLeastSpan = 100; // hertz across the narrowest view
constexpr double kLogFrom = 10;    // views spanning this ratio or more are drawn logarithmically

// A value as the axis writes it: to `digits` significant digits, at most six decimals, in the locale's
// words, without trailing zeros.
QString numberText(double value, int digits = 9)
{
    // The digits before the point come out of the total: 144.9 to 9 digits has 3 before it and
    // gets 6 decimals, while to 3 digits it gets none. Digits before the point are never rounded
    // away, however few are asked for.
    const double magnitude = std::fabs(value);
    const int before = magnitude > 0 ? int(std::floor(std::log10(magnitude))) + 1 : 1;
    const int decimals = std::clamp(digits - before, 0, 6);
    QString text = QLocale().toString(value, 'f', decimals);
    const QChar point = QLocale().decimalPoint().at(0);
    // Zeros are trimmed only behind a decimal point; without this test 100 would shrink to 1.
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}

// Steps of 1, 2 and 5 times a power of ten: the least one at least `step`.
double niceStep(double step)
{
    // For a step of 30 the power is 10, and the candidates 10, 20, 50 and 100 give 50. The step
    // must be above zero for the logarithm.
    const double power = std::pow(10.0, std::floor(std::log10(step)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= step)
            return m * power;
    // Reached only if rounding leaves even 10 * power a hair below the step.
    return 10 * power;
}

} // namespace

// Trimming and lower-casing come before the hash, so spellings that differ in case or outer blanks
// share a colour. With twelve colours, different services can also fall on the same one. A blank
// name gets grey, which is not in the palette.
QColor serviceColour(const QString& service)
{
    static const QColor palette[] = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
        QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
        QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf), QColor(0xbc, 0xbd, 0x22),
        QColor(0x39, 0x3b, 0x79), QColor(0x63, 0x79, 0x39), QColor(0xad, 0x49, 0x4a),
    };
    if (service.trimmed().isEmpty())
        return QColor(0x80, 0x80, 0x80);
    return palette[qHash(service.trimmed().toLower()) % std::size(palette)];
}

BandChart::BandChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bandChart"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events arrive only while a button is held, which is all that dragging
    // needs.
    setMouseTracking(false);
    setMinimumSize(480, 200);
    // Qt no longer clears the background before a paint, so paintEvent must fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

BandChart::~BandChart() = default;

void BandChart::setSpectrum(data::ListSpectrum* spectrum)
{
    m_spectrum = spectrum;
    refresh();
}

void BandChart::setUnit(const QString& unit)
{
    m_unit = unit;
    update();
}

// Only marks the counts as out of date and asks for a repaint, so several calls in a row cost one
// count unless marks() is called between them.
void BandChart::refresh()
{
    m_counted = false;
    update();
}

bool BandChart::isLogarithmic() const
{
    return m_high / m_low >= kLogFrom;
}

// Keeps the width in hertz where it can and shifts the view back inside the axis: 1000 to 5000 Hz
// becomes 3000 to 7000. Ends closer than 100 Hz, or given in reverse, are widened to 100 Hz
// upwards from the low one.
void BandChart::setView(double lowHz, double highHz)
{
    double span = std::max(highHz - lowHz, kLeastSpan);
    if (lowHz < kLowest)
        lowHz = kLowest;
    double high = lowHz + span;
    if (high > kHighest) {
        high = kHighest;
        lowHz = std::max(kLowest, high - span);
    }
    // An unchanged view emits nothing, so listeners are not told of a pan that is already stopped
    // at the end of the axis.
    if (lowHz == m_low && high == m_high)
        return;
    m_low = lowHz;
    m_high = high;
    refresh();
    emit viewChanged();
}

void BandChart::setCursorFrequency(std::optional<double> hz)
{
    // Infinity and NaN mean no line. A stored NaN would also differ from itself in the comparison
    // below and repaint on each call.
    if (hz && !std::isfinite(*hz))
        hz.reset();
    if (hz != m_cursor) {
        m_cursor = hz;
        update();
    }
}

void BandChart::setReceiverFrequency(std::optional<double> hz)
{
    if (hz && !std::isfinite(*hz))
        hz.reset();
    if (hz != m_receiver) {
        m_receiver = hz;
        update();
    }
}

// At the least height of 200 the plot keeps 200 - 16 - 22 - 34 = 128 pixels. The lower bound of 1
// keeps the divisions by the plot's width in hzAt, zoomAbout and pan away from zero.
QRect BandChart::plotArea() const
{
    return QRect(kMargin, kMargin, std::max(1, width() - 2 * kMargin),
                 std::max(1, height() - 2 * kMargin - kAxisHeight - kStripHeight));
}

QRect BandChart::stripArea() const
{
    const QRect plot = plotArea();
    // QRect::bottom() is the last row inside the rectangle, hence the 1 added before the axis'
    // height.
    return QRect(plot.left(), plot.bottom() + 1 + kAxisHeight, plot.width(), kStripHeight);
}

// On the full view of nine decades, 3 MHz lies three decades above 3 kHz and so a third of the way
// across. A frequency outside the view gives a pixel outside the plot, which the callers clip or
// reject.
double BandChart::xOf(double hz) const
{
    const QRect plot = plotArea();
    double t;
    if (isLogarithmic())
        t = (std::log(std::max(hz, 1e-9)) - std::log(m_low)) / (std::log(m_high) - std::log(m_low));
    else
        t = (hz - m_low) / (m_high - m_low);
    return plot.left() + t * plot.width();
}

// The inverse of xOf on both scales; the two formulas must change together, or clicks, tooltips
// and the cells of the marks drift away from what is drawn.
double BandChart::hzAt(double x) const
{
    const QRect plot = plotArea();
    const double t = (x - plot.left()) / plot.width();
    if (isLogarithmic())
        return std::exp(std::log(m_low) + t * (std::log(m_high) - std::log(m_low)));
    return m_low + t * (m_high - m_low);
}

// Finds the frequency under the pointer, divides the span by the factor and places the new ends so
// that this frequency keeps its fraction t of the width. On a linear view of 100 to 200 kHz, a
// factor of 2 at the middle gives 125 to 175 kHz.
void BandChart::zoomAbout(double x, double factor)
{
    const QRect plot = plotArea();
    // A pointer in the margins counts as being at the nearer edge of the plot.
    const double t = std::clamp((x - plot.left()) / plot.width(), 0.0, 1.0);
    const double hz = hzAt(plot.left() + t * plot.width());
    double low, high;
    if (isLogarithmic()) {
        // The logarithmic span is the logarithm of the ratio of the ends, so a factor of 2 turns
        // nine decades into four and a half.
        const double span = std::log(m_high / m_low) / factor;
        low = std::exp(std::log(hz) - t * span);
        high = low * std::exp(span);
    } else {
        const double span = (m_high - m_low) / factor;
        low = hz - t * span;
        high = low + span;
    }
    // Across the change of scale the view keeps the ratio of its ends, and the frequency under the
    // pointer stays there.
    const double ratio = high / low;
    if ((ratio >= kLogFrom) != isLogarithmic()) {
        // Zooming 1 to 20 MHz by 2 about the middle leaves a ratio of 4.47, which is drawn
        // linearly. The frequency under the pointer, 4.47 MHz, is then centred between new ends of
        // about 1.63 and 7.31 MHz.
        low = ratio >= kLogFrom ? hz / std::pow(ratio, t) : hz / (1 + t * (ratio - 1));
        high = low * ratio;
    }
    setView(low, high);
}

// A linear view shifts both ends by the same number of hertz, a logarithmic one multiplies both by
// the same ratio, so the scale on the screen does not change.
void BandChart::pan(double pixels)
{
    const double part = pixels / plotArea().width();
    if (isLogarithmic()) {
        const double ratio = std::exp(part * std::log(m_high / m_low));
        // At an end of the axis both frequencies are scaled back together, because setView would
        // keep the width in hertz and not the ratio. Panning 10 kHz to 1 MHz down by half its
        // width gives 1 to 100 kHz, which becomes 3 to 300 kHz.
        double low = m_low * ratio, high = m_high * ratio;
        if (low < kLowest)
            high *= kLowest / low, low = kLowest;
        if (high > kHighest)
            low *= kHighest / high, high = kHighest;
        setView(low, high);
    } else {
        const double shift = part * (m_high - m_low);
        setView(m_low + shift, m_high + shift);
    }
}

QString BandChart::viewText() const
{
    // To a thousandth of the view's width: «144,9 – 146,1 МГц» rather than every digit of the edges.
    const double scale = m_unit == QStringLiteral("КГц")   ? 1e3
                         : m_unit == QStringLiteral("МГц") ? 1e6
                         : m_unit == QStringLiteral("ГГц") ? 1e9
                                                           : 1;
    // Wavelengths and logarithmic views have no common decimal step for both ends, so each is
    // rounded to three digits by itself. In metres the first number is the larger, as the low
    // frequency has the long wave.
    if (m_unit == QStringLiteral("метры") || isLogarithmic())
        return frequencyText(m_low, 3) + QStringLiteral(" – ") + frequencyText(m_high, 3);
    // A view 1.2 MHz wide shown in МГц has a thousandth of 0.0012, which takes three decimals.
    const int decimals = std::clamp(int(std::ceil(-std::log10((m_high - m_low) / scale / 1000))), 0, 6);
    // The unit is the last word of a formatted frequency, so it follows frequencyText, also where
    // an unknown unit falls back to hertz.
    const QString unit = frequencyText(m_low).section(QLatin1Char(' '), -1);
    return QLocale().toString(m_low / scale, 'f', decimals) + QStringLiteral(" – ") +
           QLocale().toString(m_high / scale, 'f', decimals) + QLatin1Char(' ') + unit;
}

// Wavelength is the rounded speed of light over the frequency: 150 MHz gives 2 м. An empty or
// unknown unit is written in hertz.
QString BandChart::frequencyText(double hz, int digits) const
{
    if (m_unit == QStringLiteral("метры"))
        return numberText(300000000.0 / hz, digits) + QStringLiteral(" м");
    if (m_unit == QStringLiteral("КГц"))
        return numberText(hz / 1e3, digits) + QStringLiteral(" КГц");
    if (m_unit == QStringLiteral("МГц"))
        return numberText(hz / 1e6, digits) + QStringLiteral(" МГц");
    if (m_unit == QStringLiteral("ГГц"))
        return numberText(hz / 1e9, digits) + QStringLiteral(" ГГц");
    return numberText(hz, digits) + QStringLiteral(" Гц");
}

// Cuts the plot into cells of kMarkWidth pixels, has the spectrum count the records between the
// cells' edges and keeps a mark for the cells that hold records. An index into m_marks is
// therefore not a cell number.
void BandChart::countMarks()
{
    // Set before the early return, so that a chart without a spectrum is not counted again at each
    // paint.
    m_counted = true;
    m_marks.clear();
    if (!m_spectrum)
        return;
    const QRect plot = plotArea();
    // Rounded up, so a plot of 465 pixels gets 117 cells, the last of them cut short at the view's
    // high end.
    const int cells = (plot.width() + kMarkWidth - 1) / kMarkWidth;
    std::vector<double> edges;
    edges.reserve(size_t(cells) + 1);
    // The outer edges are the view's own ends and not hzAt of their pixels, since going through
    // logarithms and back could shift them and lose a record lying exactly there.
    for (int i = 0; i < cells; ++i)
        edges.push_back(i ? hzAt(plot.left() + i * kMarkWidth) : m_low);
    edges.push_back(m_high);
    const auto columns = m_spectrum->columns(edges);
    // Relies on columns() giving one entry per cell in the order of the edges: with n edges there
    // are at most n - 1 entries, or edges[i + 1] would run past the end.
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i].count)
            continue;
        m_marks.push_back(Mark{plot.left() + int(i) * kMarkWidth, edges[i], edges[i + 1], columns[i].first,
                               columns[i].count, m_spectrum->service(columns[i].first)});
    }
}

// The reference and the pointers markAt takes from the vector hold only until the next count,
// which clears it.
const std::vector<BandChart::Mark>& BandChart::marks()
{
    if (!m_counted)
        countMarks();
    return m_marks;
}

const BandChart::Mark* BandChart::markAt(int x) const
{
    // The mark under the pointer, or one beside it: a mark is a few pixels wide.
    const Mark* best = nullptr;
    // Distances up to 4 pixels are accepted: a mark at 100 covers 100 to 103 and is found from 96
    // to 107. Between two equally near marks the left one wins, as the comparison is strict.
    int bestDistance = kMarkWidth + 1;
    for (const Mark& m : m_marks) {
        const int distance = x < m.x ? m.x - x : x >= m.x + kMarkWidth ? x - (m.x + kMarkWidth - 1) : 0;
        if (distance < bestDistance) {
            best = &m;
            bestDistance = distance;
        }
    }
    return best;
}

void BandChart::paintEvent(QPaintEvent*)
{
    // Must come before drawMarks and drawLegend, which both read m_marks without checking that it
    // is current.
    if (!m_counted)
        countMarks();
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QRect plot = plotArea();
    // The order is the stacking: the frequency lines cross over the marks, and the legend covers
    // whatever lies beneath it.
    drawStrip(p, stripArea());
    drawMarks(p, plot);
    drawAxis(p, plot);
    drawLine(p, plot, m_cursor, QColor(0xc0, 0, 0));
    drawLine(p, plot, m_receiver, QColor(0, 0x90, 0));
    drawLegend(p, plot);
}

void BandChart::drawAxis(QPainter& p, const QRect& plot)
{
    p.setPen(palette().text().color());
    p.drawLine(plot.left(), plot.bottom(), plot.right(), plot.bottom());
    const QFontMetrics fm(font());
    std::vector<double> ticks;
    if (isLogarithmic()) {
        // Decades, and 2 and 5 times them where there is room.
        const double decadeWidth = plot.width() / std::log10(m_high / m_low);
        std::vector<double> steps{1};
        if (decadeWidth > 300)
            steps = {1, 2, 5};
        else if (decadeWidth > 160)
            steps = {1, 3};
        // Starts at the power of ten at or below the low end, so the first multiples can lie
        // outside the view and are dropped by the test inside.
        for (double decade = std::pow(10.0, std::floor(std::log10(m_low))); decade <= m_high; decade *= 10)
            for (double s : steps)
                if (decade * s >= m_low && decade * s <= m_high)
                    ticks.push_back(decade * s);
    } else {
        // Aims at a tick about every 110 pixels or wider. On 464 pixels a view of 1 MHz asks for
        // some 237 kHz, which becomes 500 kHz. Ticks are round in hertz even when the labels show
        // metres.
        const double step = niceStep((m_high - m_low) / std::max(1.0, plot.width() / 110.0));
        for (double t = std::ceil(m_low / step) * step; t <= m_high; t += step)
            ticks.push_back(t);
    }
    // Far enough left that the first label is always drawn.
    int lastRight = -1000;
    for (double t : ticks) {
        const int x = int(std::lround(xOf(t)));
        // The tick is drawn even when its label is then left out for want of room.
        p.drawLine(x, plot.bottom(), x, plot.bottom() + 4);
        const QString label = frequencyText(t);
        const int w = fm.horizontalAdvance(label);
        const int left = std::clamp(x - w / 2, 0, width() - w);
        if (left <= lastRight + 8)
            continue; // no room beside the last label
        p.drawText(left, plot.bottom() + 5 + fm.ascent(), label);
        lastRight = left + w;
    }
}

void BandChart::drawMarks(QPainter& p, const QRect& plot)
{
    // Heights on a logarithmic scale of the count, so that one record still shows beside thousands.
    int most = 1;
    for (const Mark& m : m_marks)
        most = std::max(most, m.count);
    // The 1 added gives a single record some height: if the tallest mark holds 1000, top is 4, a
    // count of 1 takes a quarter of the height and a count of 100 three quarters. Starting most at
    // 1 keeps top above zero.
    const double top = std::log10(double(most)) + 1;
    const QFontMetrics fm(font());
    for (size_t i = 0; i < m_marks.size(); ++i) {
        const Mark& m = m_marks[i];
        const int h =
            std::max(6, int((std::log10(double(m.count)) + 1) / top * (plot.height() - fm.height() - 4)));
        // One pixel narrower than its cell, which leaves a gap between neighbouring marks.
        p.fillRect(QRect(m.x, plot.bottom() - h, kMarkWidth - 1, h), serviceColour(m.service));
        // The count over a mark with room beside it.
        if (m.count > 1) {
            const QString count = QLocale().toString(m.count);
            const int w = fm.horizontalAdvance(count);
            // The neighbours must start more than the text's full width away on both sides, though
            // the text is centred on the mark.
            const bool room = (i == 0 || m_marks[i - 1].x + w < m.x) &&
                              (i + 1 == m_marks.size() || m.x + w < m_marks[i + 1].x);
            if (room) {
                p.setPen(palette().text().color());
                p.drawText(m.x + kMarkWidth / 2 - w / 2, plot.bottom() - h - 2, count);
            }
        }
    }
}

void BandChart::drawStrip(QPainter& p, const QRect& strip)
{
    const QFontMetrics fm(font());
    const auto& bands = data::BandPlan::region1().bands();
    // Finds the first band that ends above the view's low end by binary search. This, and stopping
    // at the first band that starts beyond the high end, needs the bands in ascending order.
    auto it = std::upper_bound(bands.begin(), bands.end(), m_low,
                               [](double hz, const data::Band& b) { return hz < b.highHz; });
    for (; it != bands.end() && it->lowHz < m_high; ++it) {
        const int x0 = std::max(strip.left(), int(std::lround(xOf(std::max(it->lowHz, m_low)))));
        const int x1 = std::min(strip.right() + 1, int(std::lround(xOf(std::min(it->highHz, m_high)))));
        // Bands that round to no width at this zoom are left out.
        if (x1 <= x0)
            continue;
        const QRect r(x0, strip.top(), x1 - x0, strip.height());
        // The first service alone sets the colour of the band, while the text lists them all.
        const QString first = it->services.empty() ? QString() : it->services.front().service;
        p.fillRect(r, it->services.empty() ? palette().window().color()
                                           : serviceColour(first.toLower()).lighter(175));
        p.setPen(palette().mid().color());
        p.drawLine(x0, strip.top(), x0, strip.bottom());
        if (r.width() >= 30 && !first.isEmpty()) {
            QStringList names;
            for (const data::Allocation& a : it->services)
                names << a.service;
            p.setPen(palette().text().color());
            // The names may wrap onto two lines, so they are shortened to twice the width left
            // inside the insets of 3 and 2 pixels.
            p.drawText(r.adjusted(3, 1, -2, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       fm.elidedText(names.join(QStringLiteral(", ")), Qt::ElideRight, 2 * (r.width() - 5)));
        }
    }
    p.setPen(palette().mid().color());
    // An outline drawn with a pen reaches one pixel beyond the rectangle's size, hence the
    // reduction.
    p.drawRect(strip.adjusted(0, 0, -1, -1));
}

void BandChart::drawLegend(QPainter& p, const QRect& plot)
{
    // The services of the marks in view, the most records first, on a ground of their own.
    std::map<QString, int> counts;
    // A mark's whole count goes to the service of its first record, the one that also gives its
    // colour.
    for (const Mark& m : m_marks)
        counts[m.service] += m.count;
    std::vector<std::pair<QString, int>> order(counts.begin(), counts.end());
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // At most six services are listed. Those with equal counts come in no fixed order, as the sort
    // is not stable.
    order.resize(std::min<size_t>(order.size(), 6));
    if (order.empty())
        return;
    const QFontMetrics fm(font());
    QStringList lines;
    int widest = 0;
    for (const auto& [service, count] : order) {
        const QString name = service.isEmpty() ? QStringLiteral("служба не указана") : service;
        lines << name + QStringLiteral(": ") + QLocale().toString(count);
        widest = std::max(widest, fm.horizontalAdvance(lines.back()));
    }
    QColor ground = palette().base().color();
    ground.setAlpha(225);
    p.fillRect(
        QRect(plot.right() - widest - 20, plot.top(), widest + 20, int(lines.size()) * fm.height() + 4),
        ground);
    int y = plot.top() + 2;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int x = plot.right() - fm.horizontalAdvance(lines[i]) - 2;
        p.fillRect(QRect(x - 14, y + 2, 10, fm.height() - 4), serviceColour(order[size_t(i)].first));
        p.setPen(palette().text().color());
        p.drawText(x, y + fm.ascent(), lines[i]);
        y += fm.height();
    }
}

void BandChart::drawLine(QPainter& p, const QRect& plot, std::optional<double> hz, const QColor& colour)
{
    // A frequency outside the view is not drawn at the edge but left out; the stored value stays
    // and shows again when the view reaches it.
    if (!hz || *hz < m_low || *hz > m_high)
        return;
    const int x = int(std::lround(xOf(*hz)));
    p.setPen(QPen(colour, 2));
    p.drawLine(x, plot.top(), x, plot.bottom());
}

// The cells follow the plot's width, so the marks are out of date after a resize. Qt repaints a
// resized widget, and that paint counts them.
void BandChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_counted = false;
}

void BandChart::wheelEvent(QWheelEvent* event)
{
    // One notch of an ordinary wheel is 120 and zooms by 1.25. A finer device sending 60 makes
    // half a step, about 1.12, so two of them equal a notch.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomAbout(event->position().x(), std::pow(1.25, steps));
    event->accept();
}

void BandChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = event->position().toPoint();
    m_dragLow = m_low;
    m_dragHigh = m_high;
    m_dragged = false;
}

void BandChart::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const int dx = event->position().toPoint().x() - m_pressed->x();
    // Less than 3 pixels still counts as a click; once past that, the drag goes on even if the
    // pointer comes back.
    if (!m_dragged && std::abs(dx) < 3)
        return;
    m_dragged = true;
    // The frequency under the pointer stays under it: pan from the view the drag began with.
    m_low = m_dragLow;
    m_high = m_dragHigh;
    // The sign is turned because pulling the picture to the right brings in lower frequencies.
    pan(-dx);
}

void BandChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Ends the press before anything is emitted; a release that closes a drag must not pick a
    // mark.
    m_pressed.reset();
    if (m_dragged)
        return;
    // Brings m_marks up to date first, since markAt searches them as they are.
    marks();
    if (const Mark* m = markAt(event->position().toPoint().x()))
        emit markClicked(m->first);
}

// Zooms about the middle of the plot, pans by an eighth of the width with the arrows and by a
// whole width with the page keys.
void BandChart::keyPressEvent(QKeyEvent* event)
{
    const QRect plot = plotArea();
    const double centre = plot.left() + plot.width() / 2.0;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAbout(centre, 2);
        break;
    case Qt::Key_Minus:
        zoomAbout(centre, 0.5);
        break;
    case Qt::Key_Left:
        pan(-plot.width() / 8.0);
        break;
    case Qt::Key_Right:
        pan(plot.width() / 8.0);
        break;
    case Qt::Key_PageUp:
        pan(-plot.width());
        break;
    case Qt::Key_PageDown:
        pan(plot.width());
        break;
    case Qt::Key_Home:
        setView(kLowest, kHighest);
        break;
    default:
        // The base class ignores the key, so it goes on to the parent widget, which can have its
        // own use for it.
        return QWidget::keyPressEvent(event);
    }
    event->accept();
}

// Builds tooltips when they are asked for, so they match the view of that moment: band limits,
// services and footnotes over the strip, the count and the cell's range over a mark.
bool BandChart::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
    QString text;
    if (stripArea().contains(pos)) {
        if (const data::Band* band = data::BandPlan::region1().bandAt(hzAt(pos.x()))) {
            QStringList lines{frequencyText(band->lowHz) + QStringLiteral(" – ") +
                              frequencyText(band->highHz)};
            for (const data::Allocation& a : band->services)
                lines << a.service;
            if (!band->footnotes.isEmpty())
                lines << QStringLiteral("Примечания: ") + band->footnotes;
            text = lines.join(QLatin1Char('\n'));
        }
    } else if (plotArea().contains(pos)) {
        marks();
        if (const Mark* m = markAt(pos.x()))
            text = QStringLiteral("Записей: %1\n%2 – %3")
                       .arg(QLocale().toString(m->count), frequencyText(m->lowHz), frequencyText(m->highHz));
    }
    // Where there is nothing to tell, a tooltip still open from another spot is taken away.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, this);
    return true;
}
