/*
 * Shows which records lie around one frequency, and rebuilds the whole view in refresh() whenever
 * the list, the window width or the receiver changes. The frequency comes from the followed
 * receiver if it has reported one, otherwise from the list's current record. The search object
 * m_nearby is made on the open log's handle at the first refresh that needs it and reused until
 * the list or the log changes. Frequencies are kept in hertz throughout; the display unit matters
 * only for the width box and the texts. The caller gives the unit, expression and condition
 * through setList() before it opens the list.
 */
#include "frequencypanel.h"

#include "bandplan.h"
#include "connection.h"
#include "guard.h"
#include "mainlist.h"
#include "nearbyrecords.h"
#include "query.h"
#include "querymodel.h"
#include "receivercommands.h"
#include "receptions.h"
#include "scheduletable.h"
#include "utf8.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

using data::utf8;
using platform::connectGuarded;

// The list is held by reference and has to outlive the panel. The receiver commands may be null,
// and the panel then goes by the list's record alone.
FrequencyPanel::FrequencyPanel(MainList& list, ReceiverCommands* receiverCommands, QWidget* parent)
    : QWidget(parent), m_list(list), m_receiverCommands(receiverCommands),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    setObjectName(QStringLiteral("frequencyPanel"));
    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    servicesLabel = new QLabel(this);
    servicesLabel->setObjectName(QStringLiteral("servicesLabel"));
    servicesLabel->setWordWrap(true);
    windowBox = new QDoubleSpinBox(this);
    windowBox->setObjectName(QStringLiteral("windowBox"));
    windowBox->setPrefix(utf8("± "));
    // A spin box shows its special text at its minimum, so the value 0 reads «авто».
    windowBox->setSpecialValueText(utf8("± авто"));
    windowBox->setToolTip(utf8("Полоса вокруг частоты, в которой показываются записи; «авто» — ±5 кГц до "
                               "30 МГц и ±25 кГц выше"));
    // A typed width takes effect when the entry is finished, not at every digit, which would run a
    // search for 1, 12 and 125 on the way to 125.
    windowBox->setKeyboardTracking(false);
    newRecordButton = new QPushButton(utf8("Новая запись…"), this);
    newRecordButton->setObjectName(QStringLiteral("newRecordButton"));
    newRecordButton->setAutoDefault(false);
    newRecordButton->hide();
    recordsView = new QTreeWidget(this);
    recordsView->setObjectName(QStringLiteral("recordsView"));
    recordsView->setRootIsDecorated(false);
    recordsView->setUniformRowHeights(true);
    recordsView->setHeaderLabels(
        {utf8("Частота"), utf8("Принадлежность"), utf8("Город"), utf8("В эфире (UTC)")});
    recordsView->header()->setStretchLastSection(true);
    // The names whole: the owner and the place are what tells the records apart.
    for (int c = 0; c < 3; ++c)
        recordsView->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);

    auto* top = new QHBoxLayout;
    top->addWidget(titleLabel, 1);
    top->addWidget(newRecordButton);
    top->addWidget(windowBox);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(servicesLabel);
    layout->addWidget(recordsView, 1);

    data::Query& query = m_list.list();
    connectGuarded(&query, &data::Query::dataChanged, this, [this] { refresh(); });
    // A list opened anew or closed (the log with it): what was prepared on its connection goes.
    connectGuarded(&query, &data::Query::rowsChanged, this, [this] {
        m_nearby.reset();
        refresh();
    });
    connectGuarded(windowBox, &QDoubleSpinBox::valueChanged, this, [this] { refresh(); });
    connect(newRecordButton, &QPushButton::clicked, this, [this] {
        if (m_hz)
            emit newRecordRequested(*m_hz);
    });
    if (m_receiverCommands) {
        connectGuarded(m_receiverCommands, &ReceiverCommands::receiverFrequency, this, [this](double hz) {
            m_receiverHz = hz;
            refresh();
        });
        connectGuarded(m_receiverCommands, &ReceiverCommands::followingChanged, this, [this](bool on) {
            m_following = on;
            // The last reading is dropped when following ends, so that following switched on later
            // does not start from an old frequency; until a new one comes, the list's record is
            // used.
            if (!on)
                m_receiverHz.reset();
            refresh();
        });
    }
}

// Defined here, where NearbyRecords is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
FrequencyPanel::~FrequencyPanel() = default;

// Stores what the next search is built from and adapts the width box to the unit. It does not
// refresh by itself: the rows change when the list is opened after it.
void FrequencyPanel::setList(const QString& unit, const QString& expression, const QString& condition)
{
    const bool unitChanged = unit != m_unit;
    m_unit = unit;
    m_expression = expression;
    m_condition = condition;
    m_nearby.reset();
    if (unitChanged) {
        // Each setter below may change the value, and a refresh in the middle would read a width
        // in the new unit from a box still set up for the old one.
        const QSignalBlocker quiet(windowBox);
        const double factor = unitFactor();
        // Enough decimals for one hertz: a factor of 1e6 gives 6. They are set before the range
        // because the box rounds its limits and value to them. The step is 1 kHz and the limit 10
        // MHz in whichever unit is shown: 0.001 and 10 for МГц, 1 and 10000 for КГц.
        const int decimals = std::max(0, int(std::lround(std::log10(factor))));
        windowBox->setDecimals(decimals);
        windowBox->setSingleStep(1000 / factor);
        windowBox->setRange(0, 10e6 / factor);
        windowBox->setSuffix(QLatin1Char(' ') + windowUnit());
        // Back to «авто», since the old number would mean another width in the new unit.
        windowBox->setValue(0);
    }
    recordsView->headerItem()->setText(
        0, unit == utf8("метры") ? utf8("Длина волны(м)") : utf8("Частота (") + unit + QLatin1Char(')'));
}

// Has to run before the connection closes, because the search object was made on its handle. The
// rows on the screen stay until the next refresh.
void FrequencyPanel::forgetLog()
{
    m_nearby.reset();
}

// The function must not be empty, as refresh() calls it without a check. The new time shows from
// the next refresh on.
void FrequencyPanel::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

// Changes that came while the panel was hidden were skipped by refresh(), so showing it catches
// up.
void FrequencyPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    platform::guarded(this, [this] { refresh(); });
}

// Hertz in one unit of the width box. Wavelengths count as kilohertz here, because a band of fixed
// width in hertz has no fixed width in metres. An empty or unknown unit means hertz.
double FrequencyPanel::unitFactor() const
{
    if (m_unit == utf8("КГц") || m_unit == utf8("метры"))
        return 1e3;
    if (m_unit == utf8("МГц"))
        return 1e6;
    if (m_unit == utf8("ГГц"))
        return 1e9;
    return 1;
}

QString FrequencyPanel::shownFrequency(double hz) const
{
    // Wavelength from the speed of light rounded to 300000000 m/s, to the centimetre: 7150000 Hz
    // gives 41.96 м.
    if (m_unit == utf8("метры"))
        return platform::displayText(std::round(300000000 / hz * 100) / 100) + utf8(" м");
    return platform::displayText(hz / unitFactor()) + QLatin1Char(' ') +
           (m_unit.isEmpty() ? utf8("Гц") : m_unit);
}

QString FrequencyPanel::windowUnit() const
{
    if (m_unit == utf8("метры"))
        return utf8("КГц");
    return m_unit.isEmpty() ? utf8("Гц") : m_unit;
}

// The result is in hertz whatever the unit: 5 in the box under «метры» or «КГц» is 5000. At 0 the
// width is chosen from the frequency itself.
double FrequencyPanel::halfWidth(double hz) const
{
    return windowBox->value() > 0 ? windowBox->value() * unitFactor()
                                  : data::NearbyRecords::defaultHalfWidth(hz);
}

void FrequencyPanel::refresh()
{
    if (!isVisible())
        return;
    // Rows and frequency are cleared before the early returns below, so that frequency() does not
    // report a value left from the record before.
    recordsView->clear();
    m_hz.reset();
    data::Query& list = m_list.list();
    data::Connection* connection = list.connection();
    if (!list.isActive() || !connection || !connection->isOpen()) {
        titleLabel->setText(utf8("Что на этой частоте: список не открыт"));
        servicesLabel->clear();
        newRecordButton->hide();
        return;
    }
    if (!m_nearby)
        m_nearby = std::make_unique<data::NearbyRecords>(connection->handle(), m_expression, m_condition);
    // The receiver goes first. Otherwise a current record is required, and its frequency is looked
    // up by its key; a record without one leaves m_hz empty.
    if (m_following && m_receiverHz)
        m_hz = m_receiverHz;
    else if (list.recordCount() > 0 && list.recordNumber() >= 1)
        m_hz = m_nearby->frequencyOf(list.field(QStringLiteral("k")).asInteger());
    if (!m_hz) {
        titleLabel->setText(utf8("Что на этой частоте: нет частоты"));
        servicesLabel->clear();
        newRecordButton->hide();
        return;
    }
    const double hz = *m_hz;
    const double width = halfWidth(hz);
    // The clock is read once, so the on-air marks and the time in the title belong to the same
    // moment.
    const QDateTime now = m_clock().toUTC();
    const QList<data::NearbyRecord> found = m_nearby->find(hz, width);
    sqlite3* db = m_list.list().connection()->handle();
    int onAir = 0;
    for (const data::NearbyRecord& r : found) {
        QString when;
        QDateTime until;
        for (const data::Schedule& t : r.times) {
            // Of the slots on air now the latest end counts: with slots ending at 14:00 and 15:30
            // the row says 15:30. If none is on, the row lists its times instead.
            const QDateTime end = data::onAirUntil(t, now);
            if (end.isValid() && (!until.isValid() || end > until))
                until = end;
        }
        if (until.isValid()) {
            ++onAir;
            when = utf8("в эфире до ") + until.toString(QStringLiteral("HH:mm")) + utf8(" UTC");
        } else {
            QStringList texts;
            for (const data::Schedule& t : r.times)
                texts << t.text();
            when = texts.join(QStringLiteral("; "));
        }
        auto* item =
            new QTreeWidgetItem(recordsView, {platform::displayText(r.shown), r.owner, r.place, when});
        item->setData(0, Qt::UserRole, r.key);
        // When it was last heard, on the row's tooltip.
        if (const std::optional<data::Reception> last = data::lastReception(db, r.key)) {
            for (int c = 0; c < recordsView->columnCount(); ++c)
                item->setToolTip(c, utf8("Последний приём: ") + data::receptionText(*last));
        }
        if (until.isValid()) {
            QFont bold = item->font(0);
            bold.setBold(true);
            for (int c = 0; c < 4; ++c)
                item->setFont(c, bold);
        }
    }
    // The same test as the one that chose the frequency, so the title names its true source.
    const QString source = m_following && m_receiverHz ? utf8("приёмник") : utf8("запись");
    const QString window =
        utf8("± ") + platform::displayText(width / unitFactor()) + QLatin1Char(' ') + windowUnit();
    // A result that has reached the limit may have left records out, so the count is worded as a
    // lower bound.
    const QString count = found.size() >= data::NearbyRecords::kLimit ? utf8("%1 и больше").arg(found.size())
                                                                      : QString::number(found.size());
    // The first call fills %1 to %4 at once; the next two fill the lowest number left, so %5 and
    // then %6, and their order matters.
    const QString title = utf8("Что на этой частоте (%1): %2 %3 — записей: %4, в эфире сейчас: %5 (%6 UTC)")
                              .arg(source, shownFrequency(hz), window, count)
                              .arg(onAir)
                              .arg(now.toString(QStringLiteral("HH:mm")));
    titleLabel->setText(title);
    QStringList services;
    if (const data::Band* band = data::BandPlan::region1().bandAt(hz)) {
        for (const data::Allocation& a : band->services)
            services << a.service;
        servicesLabel->setText(
            utf8("Службы полосы %1–%2 (Регламент радиосвязи, Район 1): %3")
                .arg(shownFrequency(band->lowHz), shownFrequency(band->highHz), services.join(utf8(", "))));
    } else {
        servicesLabel->setText(utf8("Полоса вне Таблицы распределения частот"));
    }
    // A new record is offered only where the window holds none; the early returns above hide the
    // button themselves.
    newRecordButton->setVisible(found.isEmpty());
}
