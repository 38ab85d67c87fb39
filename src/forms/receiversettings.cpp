/*
 * Edits how the program reaches the receiver, together with the scan's timing and level and the
 * skip mark of one log record. Showing the window loads the boxes from the control, the stored
 * scan settings and the log; choosing a model then decides which connection boxes are enabled. A
 * check hands the unsaved settings to the shared control and waits for its signal. OK stores
 * everything, while cancelling gives the control back the settings it had at loading, so the two
 * exits must both leave the control in a known state.
 */
#include "receiversettings.h"

#include "address.h"
#include "control.h"
#include "forms.h"
#include "frequencydistance.h"
#include "guard.h"
#include "messagebox.h"
#include "models.h"
#include "receptions.h"
#include "scan.h"
#include "ui_receiversettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>

using platform::connectGuarded;

namespace {

// Only the usual choices: a stored speed outside this list, such as 14400, is appended by fill().
const int kSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The entry most listeners want, under the programs it reaches; Hamlib's own name stays findable.
QString modelTitle(const receiver::Model& m)
{
    if (m.id == receiver::kNetRigctl)
        return QStringLiteral("Gqrx, SDR++, rigctld (сеть)");
    return m.title();
}

// Read from Hamlib once: the search goes through the list at every key.
const std::vector<receiver::Model>& allModels()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<receiver::Model> list = receiver::models();
    return list;
}

bool matches(const receiver::Model& m, const QStringList& words)
{
    // Both titles are searched, and each word may stand anywhere in them: "7300 ic" finds a title
    // with "IC-7300". With no words every model matches.
    const QString text = modelTitle(m) + QLatin1Char(' ') + m.title();
    for (const QString& w : words) {
        if (!text.contains(w, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

} // namespace

ReceiverSettings::ReceiverSettings(receiver::Control* control, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReceiverSettings>()), m_control(control)
{
    ui->setupUi(this);
    modelBox = ui->modelBox;
    addressEdit = ui->addressEdit;
    deviceEdit = ui->deviceEdit;
    speedBox = ui->speedBox;
    timeoutBox = ui->timeoutBox;
    checkButton = ui->checkButton;
    resultLabel = ui->resultLabel;
    okButton = ui->okButton;
    cancelButton = ui->cancelButton;
    // The scan's settings under the receiver's.
    dwellBox = new QSpinBox(this);
    dwellBox->setObjectName(QStringLiteral("dwellBox"));
    // The range also clamps what loadSettings() puts in: a stored dwell of 20 would show as 50,
    // and OK would then save 50.
    dwellBox->setRange(50, 60000);
    dwellBox->setSingleStep(50);
    thresholdBox = new QSpinBox(this);
    thresholdBox->setObjectName(QStringLiteral("thresholdBox"));
    // A spin box starts at 0 by default, so without this range a negative level such as −48 would
    // turn into 0.
    thresholdBox->setRange(-100, 100);
    thresholdBox->setToolTip(QStringLiteral("Уровень сигнала в дБ относительно S9, как его даёт Hamlib "
                                            "(STRENGTH): S9 — 0, S1 — −48"));
    delayBox = new QSpinBox(this);
    delayBox->setObjectName(QStringLiteral("delayBox"));
    delayBox->setRange(0, 600000);
    delayBox->setSingleStep(500);
    skipBox = new QCheckBox(QStringLiteral("Пропускать при сканировании запись под курсором"), this);
    skipBox->setObjectName(QStringLiteral("skipBox"));
    ui->formLayout->addRow(QStringLiteral("Сканирование: на записи, мс:"), dwellBox);
    ui->formLayout->addRow(QStringLiteral("Остановка от уровня, дБ:"), thresholdBox);
    ui->formLayout->addRow(QStringLiteral("Задержка после сигнала, мс:"), delayBox);
    ui->formLayout->addRow(skipBox);
    // These boxes were created after setupUi(), which leaves them last in the tab order; the chain
    // moves them between the timeout box and the check button, as they stand on the form.
    setTabOrder(timeoutBox, dwellBox);
    setTabOrder(dwellBox, thresholdBox);
    setTabOrder(thresholdBox, delayBox);
    setTabOrder(delayBox, skipBox);
    setTabOrder(skipBox, checkButton);
    forms::applyFormFont(this);

    modelSearchEdit = new QLineEdit(this);
    modelSearchEdit->setObjectName(QStringLiteral("modelSearchEdit"));
    modelSearchEdit->setPlaceholderText(QStringLiteral("производитель или модель, например IC-7300"));
    modelSearchEdit->setClearButtonEnabled(true);
    auto* searchLabel = new QLabel(QStringLiteral("&Найти модель:"), this);
    searchLabel->setBuddy(modelSearchEdit);
    ui->formLayout->insertRow(0, searchLabel, modelSearchEdit);
    setTabOrder(modelSearchEdit, modelBox);
    showModels(QString());
    // Data 0 means the model's own speed; fill() finds this entry when the stored speed is 0.
    speedBox->addItem(QStringLiteral("своя для модели"), 0);
    for (int speed : kSpeeds)
        speedBox->addItem(QString::number(speed), speed);

    connectGuarded(modelBox, &QComboBox::currentIndexChanged, this, [this] { modelChanged(); });
    // textEdited is not emitted when code changes the text, so fill() has to call showModels()
    // itself after clearing the search.
    connectGuarded(modelSearchEdit, &QLineEdit::textEdited, this,
                   [this](const QString& text) { showModels(text); });
    connectGuarded(checkButton, &QPushButton::clicked, this, [this] { checkClick(); });
    connectGuarded(okButton, &QPushButton::clicked, this, [this] { okClick(); });
    connectGuarded(cancelButton, &QPushButton::clicked, this, [this] { reject(); });
    connectGuarded(m_control, &receiver::Control::checked, this, [this](const receiver::Reading& r) {
        // The control is shared and an answer may come after the window was cancelled or accepted;
        // m_checking is false by then and the answer is dropped.
        if (!m_checking)
            return;
        m_checking = false;
        checkButton->setEnabled(true);
        resultLabel->setText(readingText(r));
    });
    connectGuarded(m_control, &receiver::Control::failed, this,
                   [this](receiver::Request request, const QString& message) {
                       // Failures of every kind of request arrive by this signal, tunes and scans
                       // among them; only that of a check still awaited belongs here.
                       if (!m_checking || request != receiver::Request::Check)
                           return;
                       m_checking = false;
                       checkButton->setEnabled(true);
                       resultLabel->setText(receiver::failureText(request, message));
                   });
}

ReceiverSettings::~ReceiverSettings() = default;

void ReceiverSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    forms::windowShown(this, event, m_shownBefore, [this] { loadSettings(); });
}

void ReceiverSettings::loadSettings()
{
    // Kept for reject(), so it has to be taken before a check can change the control's settings.
    m_before = m_control->settings();
    fill(m_before);
    const receiver::ScanSettings scan = receiver::ScanSettings::load();
    dwellBox->setValue(scan.dwell);
    // The box holds whole decibels: a stored −47.5 shows as −48, and OK saves the rounded value.
    thresholdBox->setValue(int(std::lround(scan.threshold)));
    delayBox->setValue(scan.delay);
    // The box is enabled only with both a database handle and a positive key; okClick() relies on
    // that before it touches the log. The same test below keeps isSkipped() from being called with
    // a null handle.
    skipBox->setEnabled(m_scanDb && m_scanKey > 0);
    skipBox->setChecked(m_scanDb && m_scanKey > 0 && data::isSkipped(m_scanDb, m_scanKey));
    resultLabel->clear();
}

void ReceiverSettings::showModels(const QString& search)
{
    // The model chosen stays chosen while it matches; otherwise the first that does is.
    const QVariant chosen = modelBox->currentData();
    // Empty parts are skipped, so doubled or trailing spaces add no word, and an empty search
    // lists every model.
    const QStringList words = search.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Clearing and refilling change the current index, and each change would run modelChanged() on
    // a half-filled list. With the signals blocked it is called once, at the end.
    const QSignalBlocker quiet(modelBox);
    modelBox->clear();
    for (const receiver::Model& m : allModels()) {
        if (matches(m, words))
            modelBox->addItem(modelTitle(m), m.id);
    }
    const int index = modelBox->findData(chosen);
    // When nothing matched, the box is empty and its index stays −1, the case modelChanged() tests
    // by the count.
    modelBox->setCurrentIndex(index >= 0 ? index : 0);
    modelChanged();
}

// Only stores the pair; the skip box follows at the next loadSettings(). The handle is used again
// on OK, so the log must stay open while the window is up, which ProgramWindows keeps to by hiding
// the window before the log changes.
void ReceiverSettings::setScanRecord(sqlite3* db, qint64 key)
{
    m_scanDb = db;
    m_scanKey = key;
}

void ReceiverSettings::fill(const receiver::Settings& s)
{
    // A search left from before could have filtered out the model to be shown, so the full list
    // comes back first.
    if (!modelSearchEdit->text().isEmpty()) {
        modelSearchEdit->clear();
        showModels(QString());
    }
    int index = modelBox->findData(s.model);
    // A stored model that Hamlib does not list falls back to the network entry.
    if (index < 0)
        index = modelBox->findData(receiver::kNetRigctl);
    modelBox->setCurrentIndex(index);
    addressEdit->setText(s.address);
    deviceEdit->setText(s.device);
    const int speed = speedBox->findData(s.speed);
    if (speed >= 0) {
        speedBox->setCurrentIndex(speed);
    } else {
        // The added entry stays in the box, so the next fill() with this speed finds it and adds
        // no second one.
        speedBox->addItem(QString::number(s.speed), s.speed);
        speedBox->setCurrentIndex(speedBox->count() - 1);
    }
    timeoutBox->setValue(s.timeout);
    // Setting the index it already has emits no signal, so the boxes' state is brought up to date
    // here in any case.
    modelChanged();
}

void ReceiverSettings::modelChanged()
{
    // With no model in the list there is none to ask Hamlib about (asked for model 0, it loads its backends
    // again).
    const std::optional<receiver::Model> m =
        modelBox->count() > 0 ? receiver::model(modelBox->currentData().toInt()) : std::nullopt;
    // An unknown model counts as having no port, which disables the address, device and speed
    // boxes alike.
    const receiver::Port port = m ? m->port : receiver::Port::None;
    // No model matches the search: nothing to check or keep.
    checkButton->setEnabled(modelBox->count() > 0 && !m_checking);
    okButton->setEnabled(modelBox->count() > 0);
    addressEdit->setEnabled(port == receiver::Port::Network);
    deviceEdit->setEnabled(port == receiver::Port::Serial);
    speedBox->setEnabled(port == receiver::Port::Serial);
}

// Disabled boxes are read too, so an address survives a switch to a serial model and back. With no
// model listed the id would be 0, but the check and OK buttons are disabled then.
receiver::Settings ReceiverSettings::edited() const
{
    receiver::Settings s;
    s.model = modelBox->currentData().toInt();
    s.address = addressEdit->text().trimmed();
    s.device = deviceEdit->text().trimmed();
    s.speed = speedBox->currentData().toInt();
    s.timeout = timeoutBox->value();
    return s;
}

QString ReceiverSettings::readingText(const receiver::Reading& r)
{
    // The reading is in hertz: 7074000 is shown as 7074.000 kHz, with the locale's own separators.
    QString text = QStringLiteral("Приёмник отвечает: ") + QLocale().toString(r.frequency / 1000, 'f', 3) +
                   QStringLiteral(" кГц");
    // The log's name for the mode is preferred; the receiver's own stands in when the log has
    // none.
    if (!r.rigMode.isEmpty())
        text += QStringLiteral(", ") + (r.mode.isEmpty() ? r.rigMode : r.mode);
    if (r.passband > 0)
        text += QStringLiteral(", полоса ") + forms::distanceText(double(r.passband)).mid(1);
    return text + QLatin1Char('.');
}

void ReceiverSettings::checkClick()
{
    // The check runs on what the boxes hold now, not yet saved. The control keeps these settings
    // until OK confirms them or reject() puts the former ones back.
    m_control->setSettings(edited());
    // Set before check() is called, since the handlers ignore any answer that finds it false.
    m_checking = true;
    checkButton->setEnabled(false);
    resultLabel->setText(QStringLiteral("Проверка…"));
    m_control->check();
}

void ReceiverSettings::okClick()
{
    const receiver::Settings s = edited();
    const std::optional<receiver::Model> m = receiver::model(s.model);
    // The address matters only to a network model. A bad one returns before anything is stored,
    // and the window stays open with the cursor in the box.
    if (m && m->port == receiver::Port::Network && !receiver::parseAddress(s.address)) {
        platform::MessageBox::error(this, QStringLiteral("Адрес «%1» не понят: нужен вид «компьютер:порт», "
                                                         "например 127.0.0.1:7356.")
                                              .arg(s.address));
        addressEdit->setFocus();
        return;
    }
    // The log is written only when the mark differs from what it holds. This comes before both
    // saves, so an exception from the database leaves the stored settings as they were.
    if (skipBox->isEnabled() && skipBox->isChecked() != data::isSkipped(m_scanDb, m_scanKey))
        data::setSkipped(m_scanDb, m_scanKey, skipBox->isChecked());
    receiver::ScanSettings scan;
    scan.dwell = dwellBox->value();
    scan.threshold = thresholdBox->value();
    scan.delay = delayBox->value();
    scan.save();
    s.save();
    m_control->setSettings(s);
    // From here the saved settings are the ones a later reject() returns to.
    m_before = s;
    m_checking = false;
    emit saved(s);
    accept();
}

// Escape and the window's close button come here as well as Cancel. The former settings go back to
// the control even if no check was made, and a late answer finds m_checking false.
void ReceiverSettings::reject()
{
    m_checking = false;
    checkButton->setEnabled(true);
    m_control->setSettings(m_before);
    QDialog::reject();
}
