#include "receiver.h"

#include "address.h"
#include "answerdeadline.h"
#include "hamlibglobal.h"
#include "models.h"
#include "modes.h"
#include "numbers.h"
#include "probe.h"
#include "receivererror.h"

#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <hamlib/rig.h>

namespace receiver {

struct Receiver::Capabilities {
    rig_caps caps;
    int (*askLockMode)(RIG*, int*);
};

namespace {

using Kind = ReceiverError::Kind;

// The deleter of m_rig, also run when the constructor throws after rig_init(). It takes the Hamlib
// lock itself, so m_rig must not be freed while this thread holds that lock.
void cleanup(RIG* rig)
{
    if (!rig)
        return;
    auto lock = lockHamlib();
    rig_cleanup(rig);
}

QString engineText(int rc)
{
    return QString::fromUtf8(rigerror2(rc)).trimmed();
}

void configure(RIG* rig, const char* name, const QString& value)
{
    // An option the model does not have yields RIG_CONF_END, reported as an invalid argument
    // rather than passed to rig_set_conf().
    const token_t token = rig_token_lookup(rig, name);
    const int rc = token == RIG_CONF_END ? -RIG_EINVAL : rig_set_conf(rig, token, value.toUtf8().constData());
    if (rc != RIG_OK)
        throw ReceiverError(Kind::Other, QStringLiteral("Hamlib не принял настройку %1=%2: %3")
                                             .arg(QString::fromLatin1(name), value, engineText(rc)));
}

// The receiver refused or cannot do it: the other end is there and answered.
bool isRefusal(int rc)
{
    // Hamlib's calls return the codes negated while the constants are positive; both signs are
    // taken.
    const int code = rc < 0 ? -rc : rc;
    return code == RIG_EINVAL || code == RIG_ENIMPL || code == RIG_ENAVAIL || code == RIG_ERJCTED ||
           code == RIG_ENTARGET || code == RIG_ETRUNC;
}

// The flag is cleared before the backend asks for it: NET rigctl leaves it unwritten when the server has
// no such command (Gqrx answers `\get_lock_mode` with RPRT 1), and Hamlib 4.5's rig_set_mode then drops
// the mode or not by what was in memory. A server's real lock still holds.
int askLockMode(RIG* rig, int* locked)
{
    *locked = 0;
    const auto* own = reinterpret_cast<const Receiver::Capabilities*>(rig->caps);
    own->askLockMode(rig, locked);
    return RIG_OK;
}

// Gqrx's own names of its modes come back as no mode from Hamlib, which cannot parse them: the answer
// to "m" is read again as it comes. Empty when the receiver says nothing more.
QString rawModeAnswer(RIG* rig)
{
    const unsigned char ask[] = "m\n";
    unsigned char term[] = "\n";
    unsigned char reply[64] = {};
    const int n = rig_send_raw(rig, ask, 2, reply, sizeof reply, term);
    if (n <= 0)
        return {};
    const QString line = QString::fromLatin1(reinterpret_cast<const char*>(reply), qMin(n, 63)).trimmed();
    return line.startsWith(QStringLiteral("RPRT")) ? QString() : line;
}

} // namespace

Receiver::Receiver(const Settings& settings) : m_settings(settings), m_rig(nullptr, cleanup)
{
    const std::optional<Model> described = model(settings.model);
    if (!described)
        throw ReceiverError(Kind::Other, QStringLiteral("модель Hamlib %1 не известна — выберите модель в "
                                                        "настройках приёмника")
                                             .arg(settings.model));
    m_network = described->port == Port::Network;
    if (m_network && !parseAddress(settings.address))
        throw ReceiverError(Kind::BadAddress,
                            QStringLiteral("адрес «%1» не понят — нужен вид «компьютер:порт», "
                                           "например 127.0.0.1:7356")
                                .arg(settings.address));
    if (described->port == Port::Serial && settings.device.trimmed().isEmpty())
        throw ReceiverError(Kind::NoDevice, QStringLiteral("не указан порт приёмника — укажите устройство, "
                                                           "например /dev/ttyUSB0"));
    {
        auto lock = lockHamlib();
        m_rig.reset(rig_init(rig_model_t(settings.model)));
    }
    if (!m_rig)
        throw ReceiverError(Kind::Other,
                            QStringLiteral("Hamlib не смог подготовить модель %1").arg(settings.model));
    RIG* rig = m_rig.get();
    if (rig->caps->get_lock_mode) {
        m_caps = std::make_unique<Capabilities>();
        m_caps->caps = *rig->caps;
        m_caps->askLockMode = rig->caps->get_lock_mode;
        m_caps->caps.get_lock_mode = askLockMode;
        rig->caps = &m_caps->caps;
    }
    // Every read must ask the receiver: Hamlib would otherwise answer from what it read up to half a
    // second before, and following the receiver would lag.
    rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
    configure(rig, "timeout", QString::number(settings.timeout));
    configure(rig, "retry", QStringLiteral("0"));
    if (m_network)
        configure(rig, "rig_pathname", parseAddress(settings.address)->text());
    else if (described->port == Port::Serial) {
        configure(rig, "rig_pathname", settings.device.trimmed());
        if (settings.speed > 0)
            configure(rig, "serial_speed", QString::number(settings.speed));
    }
}

Receiver::~Receiver()
{
    // The rig must be closed before it is freed; m_rig is destroyed after this body.
    if (m_open)
        rig_close(m_rig.get());
}

QString Receiver::where() const
{
    // The constructor has refused an address that does not parse, so the result can be
    // dereferenced without a test.
    if (m_network)
        return parseAddress(m_settings.address)->text();
    return m_settings.device.trimmed();
}

// Does nothing when already open, so tune() and read() can go through it each time.
void Receiver::open()
{
    if (m_open)
        return;
    if (m_network) {
        checkReachable(*parseAddress(m_settings.address), m_settings.timeout);
    } else if (const std::optional<Model> m = model(m_settings.model); m && m->port == Port::Serial) {
        const QFileInfo device(m_settings.device.trimmed());
        if (!device.exists())
            throw ReceiverError(Kind::NoDevice, QStringLiteral("порт %1 не найден — подключён ли приёмник и "
                                                               "верно ли указано устройство?")
                                                    .arg(where()));
        if (!device.isReadable() || !device.isWritable())
            throw ReceiverError(Kind::NoPermission, QStringLiteral("нет доступа к порту %1 — добавьте себя в "
                                                                   "группу dialout (sudo usermod -aG dialout "
                                                                   "$USER) и войдите в систему заново")
                                                        .arg(where()));
    }
    int rc = rig_open(m_rig.get());
    // rigctld now and then drops a connection it has just taken while it is busy with another client;
    // the program's own connect a moment before worked, so once more is worth it.
    if (m_network && rc == -RIG_EIO)
        rc = rig_open(m_rig.get());
    // m_fresh is false here, so a repeated input/output error is diagnosed and not thrown as
    // DroppedAtStart, which nothing around open() catches.
    if (rc != RIG_OK)
        fail(rc, QStringLiteral("подключение"));
    m_open = true;
    // Only a network connection gets the repeat; an error on a serial port is reported at once.
    m_fresh = m_network;
}

namespace {
// The connection went while the first thing was asked on it.
struct DroppedAtStart {};
} // namespace

template <class F> auto Receiver::withFirstExchangeRetried(F&& steps) -> decltype(steps())
{
    open();
    // A connection that went since the last request (rigctld restarted) fails the first exchange on it,
    // as one rigctld drops at its start does: asked again, once, on a new connection.
    m_fresh = m_network;
    try {
        auto result = steps();
        m_fresh = false;
        return result;
    } catch (const DroppedAtStart&) {
        // rigctld (Hamlib 4.5) now and then closes a connection it has just taken while another client
        // comes or goes. Asked again on a new connection: setting or reading the same again changes
        // nothing the first asking did. A second drop is reported.
        rig_close(m_rig.get());
        m_open = false;
        m_fresh = false;
        open();
        m_fresh = false;
        return steps();
    }
}

QString Receiver::tune(double frequency, const QString& logMode)
{
    return withFirstExchangeRetried([&] { return tuneOnce(frequency, logMode); });
}

QString Receiver::tuneOnce(double frequency, const QString& logMode)
{
    RIG* rig = m_rig.get();
    int rc = rig_set_freq(rig, RIG_VFO_CURR, freq_t(frequency));
    if (rc != RIG_OK)
        fail(rc, QStringLiteral("установку частоты"));
    const QString name = exchange::hamlibMode(logMode);
    // Without a Hamlib mode for this modulation only the frequency changes, and the empty result
    // says so.
    if (name.isEmpty())
        return {};
    const rmode_t mode = rig_parse_mode(name.toLatin1().constData());
    // Only a refusal leads to the second try with the normal passband; after a timeout or a lost
    // connection it would just wait again.
    rc = rig_set_mode(rig, RIG_VFO_CURR, mode, pbwidth_t(exchange::bandwidthFor(logMode)));
    // A receiver with fixed filters may not take the bandwidth; its own for the mode will do.
    if (rc != RIG_OK && isRefusal(rc))
        rc = rig_set_mode(rig, RIG_VFO_CURR, mode, RIG_PASSBAND_NORMAL);
    if (rc != RIG_OK)
        fail(rc, QStringLiteral("установку вида модуляции %1").arg(name));
    return name;
}

Reading Receiver::read()
{
    return withFirstExchangeRetried([&] { return readOnce(); });
}

Reading Receiver::readOnce()
{
    RIG* rig = m_rig.get();
    freq_t frequency = 0;
    int rc = rig_get_freq(rig, RIG_VFO_CURR, &frequency);
    if (rc != RIG_OK)
        fail(rc, QStringLiteral("чтение частоты"));
    rmode_t mode = RIG_MODE_NONE;
    pbwidth_t width = 0;
    rc = rig_get_mode(rig, RIG_VFO_CURR, &mode, &width);
    if (rc != RIG_OK)
        fail(rc, QStringLiteral("чтение вида модуляции"));
    // Checked as a typed frequency is, before it reaches a box, a label or the list's cursor.
    if (!std::isfinite(double(frequency)) || frequency < 0 || frequency > data::kMaxFrequencyHz)
        throw ReceiverError(Kind::Garbage,
                            QStringLiteral("приёмник на %1 сообщает частоту %2 Гц, которой не "
                                           "бывает: частота бывает от 0 до 3000 ГГц — верны ли "
                                           "модель и настройки приёмника?")
                                .arg(where(), QString::number(double(frequency), 'g', 6)));
    Reading r;
    r.frequency = double(frequency);
    r.rigMode = mode == RIG_MODE_NONE ? QString() : QString::fromLatin1(rig_strrmode(mode));
    if (mode == RIG_MODE_NONE && m_network)
        r.rigMode = rawModeAnswer(rig);
    r.mode = exchange::modeFromHamlib(r.rigMode);
    r.passband = width > 0 ? qint64(width) : 0;
    return r;
}

std::optional<double> Receiver::level()
{
    return withFirstExchangeRetried([&] { return levelOnce(); });
}

std::optional<double> Receiver::levelOnce()
{
    value_t value{};
    const int rc = rig_get_level(m_rig.get(), RIG_VFO_CURR, RIG_LEVEL_STRENGTH, &value);
    if (rc != RIG_OK && isRefusal(rc))
        return std::nullopt;
    if (rc != RIG_OK)
        fail(rc, QStringLiteral("чтение уровня сигнала"));
    return double(value.i);
}

void Receiver::fail(int rc, const QString& doing)
{
    // Hamlib waits for each piece of an answer anew: an answer that never ends is cut by the request's bound.
    if (AnswerDeadline::cut())
        throw ReceiverError(
            Kind::NoAnswer,
            QStringLiteral("%1 начинает отвечать, но не заканчивает ответ за %2 с — программа "
                           "приёмника зависла, или на этом порту не она")
                .arg(where(), QLocale().toString(requestBound(m_settings.timeout) / 1000.0, 'f', 1)));
    if (m_fresh && rc == -RIG_EIO)
        throw DroppedAtStart{};
    if (isRefusal(rc))
        throw ReceiverError(
            Kind::Refusal,
            QStringLiteral("приёмник на %1 не выполнил %2: %3").arg(where(), doing, engineText(rc)));
    if (m_network) {
        diagnose(*parseAddress(m_settings.address), m_settings.timeout);
        throw ReceiverError(Kind::Other, QStringLiteral("%1 отвечает, но Hamlib не смог выполнить %2: %3")
                                             .arg(where(), doing, engineText(rc)));
    }
    const int code = rc < 0 ? -rc : rc;
    const QString speed = m_settings.speed > 0 ? QString::number(m_settings.speed) + QStringLiteral(" бит/с")
                                               : QStringLiteral("своя для модели");
    if (code == RIG_ETIMEOUT)
        throw ReceiverError(Kind::NoAnswer,
                            QStringLiteral("приёмник на %1 не отвечает — включён ли он, верны ли "
                                           "модель и скорость порта (%2)?")
                                .arg(where(), speed));
    if (code == RIG_EPROTO)
        throw ReceiverError(Kind::Garbage,
                            QStringLiteral("приёмник на %1 отвечает непонятно — верны ли модель и "
                                           "скорость порта (%2)?")
                                .arg(where(), speed));
    throw ReceiverError(
        Kind::Other,
        QStringLiteral("не удалось выполнить %1 через %2: %3").arg(doing, where(), engineText(rc)));
}

} // namespace receiver
