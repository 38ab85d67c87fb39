#include "receiversettings.h"

#include "address.h"
#include "control.h"
#include "forms.h"
#include "frequencydistance.h"
#include "guard.h"
#include "messagebox.h"
#include "models.h"
#include "ui_receiversettings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>

using platform::connectGuarded;

namespace {

const int kSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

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
    forms::applyFormFont(this);

    for (const receiver::Model& m : receiver::models())
        modelBox->addItem(m.title(), m.id);
    speedBox->addItem(QStringLiteral("своя для модели"), 0);
    for (int speed : kSpeeds)
        speedBox->addItem(QString::number(speed), speed);

    connectGuarded(modelBox, &QComboBox::currentIndexChanged, this, [this] { modelChanged(); });
    connectGuarded(checkButton, &QPushButton::clicked, this, [this] { checkClick(); });
    connectGuarded(okButton, &QPushButton::clicked, this, [this] { okClick(); });
    connectGuarded(cancelButton, &QPushButton::clicked, this, [this] { reject(); });
    connectGuarded(m_control, &receiver::Control::checked, this, [this](const receiver::Reading& r) {
        if (!m_checking)
            return;
        m_checking = false;
        checkButton->setEnabled(true);
        resultLabel->setText(readingText(r));
    });
    connectGuarded(m_control, &receiver::Control::failed, this,
                   [this](receiver::Request request, const QString& message) {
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
    m_before = m_control->settings();
    fill(m_before);
    resultLabel->clear();
}

void ReceiverSettings::fill(const receiver::Settings& s)
{
    int index = modelBox->findData(s.model);
    if (index < 0)
        index = modelBox->findData(receiver::kNetRigctl);
    modelBox->setCurrentIndex(index);
    addressEdit->setText(s.address);
    deviceEdit->setText(s.device);
    const int speed = speedBox->findData(s.speed);
    if (speed >= 0) {
        speedBox->setCurrentIndex(speed);
    } else {
        speedBox->addItem(QString::number(s.speed), s.speed);
        speedBox->setCurrentIndex(speedBox->count() - 1);
    }
    timeoutBox->setValue(s.timeout);
    modelChanged();
}

void ReceiverSettings::modelChanged()
{
    const std::optional<receiver::Model> m = receiver::model(modelBox->currentData().toInt());
    const receiver::Port port = m ? m->port : receiver::Port::None;
    addressEdit->setEnabled(port == receiver::Port::Network);
    deviceEdit->setEnabled(port == receiver::Port::Serial);
    speedBox->setEnabled(port == receiver::Port::Serial);
}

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
    QString text = QStringLiteral("Приёмник отвечает: ") + QLocale().toString(r.frequency / 1000, 'f', 3) +
                   QStringLiteral(" кГц");
    if (!r.rigMode.isEmpty())
        text += QStringLiteral(", ") + (r.mode.isEmpty() ? r.rigMode : r.mode);
    if (r.passband > 0)
        text += QStringLiteral(", полоса ") + forms::distanceText(double(r.passband)).mid(1);
    return text + QLatin1Char('.');
}

void ReceiverSettings::checkClick()
{
    m_control->setSettings(edited());
    m_checking = true;
    checkButton->setEnabled(false);
    resultLabel->setText(QStringLiteral("Проверка…"));
    m_control->check();
}

void ReceiverSettings::okClick()
{
    const receiver::Settings s = edited();
    const std::optional<receiver::Model> m = receiver::model(s.model);
    if (m && m->port == receiver::Port::Network && !receiver::parseAddress(s.address)) {
        platform::MessageBox::error(this, QStringLiteral("Адрес «%1» не понят: нужен вид «компьютер:порт», "
                                                         "например 127.0.0.1:7356.")
                                              .arg(s.address));
        addressEdit->setFocus();
        return;
    }
    s.save();
    m_control->setSettings(s);
    m_before = s;
    m_checking = false;
    emit saved(s);
    accept();
}

void ReceiverSettings::reject()
{
    m_checking = false;
    checkButton->setEnabled(true);
    m_control->setSettings(m_before);
    QDialog::reject();
}
