// The receiver beside the log: the modulation table against Hamlib's modes, the settings in the user's
// file, and the Control driving Hamlib's dummy receiver (rigctld -m 1) on its own thread: a tune sets what
// rigctl then reads, a read gives what rigctl set, following reports the changes and stops itself when
// the receiver goes away, and each way a receiver program fails has its own sentence while the GUI
// thread's event loop goes on turning.

#include "address.h"
#include "control.h"
#include "modes.h"
#include "receivererror.h"
#include "rigtest.h"
#include "settings.h"
#include "testutil.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using rigtest::BadServer;
using rigtest::Rigctld;
using testutil::u;

namespace {

// Only the address and the wait are filled in; model, device and speed keep their defaults. The
// callers rely on those defaults meaning a receiver reached over the network, since no test that
// uses this sets a model.
receiver::Settings networkAt(const QString& address, int timeout = rigtest::kRigctldWait)
{
    receiver::Settings s;
    s.address = address;
    s.timeout = timeout;
    return s;
}

// The one failure a request ends in, its message; fails the test when the request does not fail.
QString failureOf(receiver::Control& control, receiver::Request request, const std::function<void()>& ask,
                  int* ticks = nullptr)
{
    // The spy has to exist before ask() runs. wait() below counts only signals that arrive after
    // it has begun, so a failure emitted straight from inside ask() would be recorded here and
    // still end as "<no failure>".
    QSignalSpy failed(&control, &receiver::Control::failed);
    // The GUI thread's loop must go on turning while the receiver's thread waits.
    QTimer tick;
    int turns = 0;
    QObject::connect(&tick, &QTimer::timeout, [&turns] { ++turns; });
    tick.start(20);
    ask();
    // This is a ceiling far above the waits the tests put in their settings, so a slow machine
    // does not turn a late failure into a missing one. A request that succeeds costs the full 20
    // seconds before the test fails.
    if (!failed.wait(20000))
        return QStringLiteral("<no failure>");
    // Written only once a failure has come, and counted for this request alone. A caller that
    // passes the same variable twice gets the second count, not the sum.
    if (ticks)
        *ticks = turns;
    // QVERIFY and QCOMPARE leave with a bare return and so cannot be used in a function that
    // returns a value. The odd outcomes come back as text in angle brackets, which then fails the
    // caller's QCOMPARE and shows in its output.
    if (failed.at(0).at(0).value<receiver::Request>() != request)
        return QStringLiteral("<failure of another request>");
    return failed.at(0).at(1).toString();
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls each test once per row
// of the slot with the same name and "_data". Tests that need a receiver build their own server
// and Control as locals, so the temporary folder is the only state held in the object and the
// tests do not depend on each other's receivers.
class TestReceiver : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void modeTable_data();
    void modeTable();
    void modeFromReceiver_data();
    void modeFromReceiver();
    void address_data();
    void address();
    void settingsFile();
    void advice();

    void tune_data();
    void tune();
    void read();
    void droppedAtStart_data();
    void droppedAtStart();
    void receiversProgramRestarted();
    void readingNoRadioHas_data();
    void readingNoRadioHas();
    void gqrxEveryTune();
    void gqrxTakenByAnother();
    void gqrxModes_data();
    void gqrxModes();
    void check();
    void follow();
    void followTurnedOff();

    void failures_data();
    void failures();
    void badSettings_data();
    void badSettings();

private:
    // Takes the place of the user's configuration folder. It is a member so that it outlives every
    // test; its destructor removes it with everything in it.
    QTemporaryDir m_home;
};

void TestReceiver::initTestCase()
{
    // The messages further down are compared word for word in Russian, down to the decimal comma
    // in «2,5 с», so this comes before any of them is made.
    testutil::useRussianLocale();
    QVERIFY(m_home.isValid());
    // On Unix Qt takes the user's configuration folder from this variable, so it has to be set
    // before the first settings are loaded. Without it settingsFile() would delete and rewrite the
    // real file of whoever runs the tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
}

// The mapping is many to one: NFM and FM both become FM. Case and surrounding spaces do not
// matter, and a modulation without a counterpart gives an empty string.
void TestReceiver::modeTable_data()
{
    QTest::addColumn<QString>("logMode");
    QTest::addColumn<QString>("rigMode");
    QTest::newRow("AM") << "AM"
                        << "AM";
    QTest::newRow("NFM") << "NFM"
                         << "FM";
    QTest::newRow("FM") << "FM"
                        << "FM";
    QTest::newRow("fm, as typed") << " fm "
                                  << "FM";
    QTest::newRow("WFM") << "WFM"
                         << "WFM";
    QTest::newRow("USB") << "USB"
                         << "USB";
    QTest::newRow("LSB") << "LSB"
                         << "LSB";
    QTest::newRow("CW") << "CW"
                        << "CW";
    QTest::newRow("DSB") << "DSB"
                         << "DSB";
    // The empty result means that no mode is to be set. The last row of tune_data() follows the
    // same case through to the receiver, which stays at LSB 1800.
    QTest::newRow("DMR: none, the receiver keeps its mode") << "DMR"
                                                            << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestReceiver::modeTable()
{
    QFETCH(QString, logMode);
    QFETCH(QString, rigMode);
    QCOMPARE(exchange::hamlibMode(logMode), rigMode);
}

// This is not the exact inverse of modeTable_data(). A log entry FM is sent as FM but read back as
// NFM, so a round trip can change the name.
void TestReceiver::modeFromReceiver_data()
{
    QTest::addColumn<QString>("rigMode");
    QTest::addColumn<QString>("logMode");
    // Read back as the exchange reads Gqrx's "Narrow FM": the first row for it.
    QTest::newRow("FM") << "FM"
                        << "NFM";
    QTest::newRow("AM") << "AM"
                        << "AM";
    // Variants fold into the one name the log has: AMS and SAM into AM, CWR into CW, PKTUSB into
    // USB.
    QTest::newRow("AMS") << "AMS"
                         << "AM";
    QTest::newRow("SAM") << "SAM"
                         << "AM";
    QTest::newRow("FMN") << "FMN"
                         << "NFM";
    QTest::newRow("WFM") << "WFM"
                         << "WFM";
    QTest::newRow("CWR") << "CWR"
                         << "CW";
    QTest::newRow("PKTUSB") << "PKTUSB"
                            << "USB";
    QTest::newRow("DSB") << "DSB"
                         << "DSB";
    // A mode the log has no name for gives an empty string, not the receiver's own spelling.
    QTest::newRow("RTTY: no name") << "RTTY"
                                   << "";
    QTest::newRow("none") << ""
                          << "";
}

void TestReceiver::modeFromReceiver()
{
    QFETCH(QString, rigMode);
    QFETCH(QString, logMode);
    QCOMPARE(exchange::modeFromHamlib(rigMode), logMode);
}

// Rows with an empty host are texts that must be refused. Their port is a filler that address()
// does not compare.
void TestReceiver::address_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host"); // empty: not an address
    QTest::addColumn<int>("port");
    QTest::newRow("ip") << "127.0.0.1:7356"
                        << "127.0.0.1" << 7356;
    QTest::newRow("name, spaces") << " sdr.local:4532 "
                                  << "sdr.local" << 4532;
    // The brackets separate host from port and are not part of the host that comes back.
    QTest::newRow("ipv6") << "[::1]:4532"
                          << "::1" << 4532;
    // Without brackets the text is ambiguous, because "::1:4532" is itself a complete IPv6
    // address. It is refused instead of being split at the last colon.
    QTest::newRow("ipv6 without brackets") << "::1:4532"
                                           << "" << 0;
    QTest::newRow("no port") << "127.0.0.1"
                             << "" << 0;
    QTest::newRow("port 0") << "127.0.0.1:0"
                            << "" << 0;
    // One above 65535, the largest port there is; with the port 0 row this pins both ends of the
    // range.
    QTest::newRow("port too big") << "127.0.0.1:65536"
                                  << "" << 0;
    QTest::newRow("port not a number") << "127.0.0.1:gqrx"
                                       << "" << 0;
    QTest::newRow("no host") << ":7356"
                             << "" << 0;
}

void TestReceiver::address()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    const std::optional<receiver::Address> a = receiver::parseAddress(text);
    // Whether there is a result at all is compared first, so a refused address that should parse,
    // or the reverse, fails here and not by silently skipping the block below.
    QCOMPARE(a.has_value(), !host.isEmpty());
    if (a) {
        QCOMPARE(a->host, host);
        QCOMPARE(a->port, port);
    }
}

// Goes through the life of the file in order: missing, written by save(), edited by hand, then
// loaded and saved again. Each stage needs the file the one before it left.
void TestReceiver::settingsFile()
{
    const QString file = m_home.filePath(QStringLiteral("radiolog/radiolog.ini"));
    QFile::remove(file);
    // With no file, load() gives the same values as a freshly made Settings and reports no error.
    QCOMPARE(receiver::Settings::load(), receiver::Settings());
    receiver::Settings s;
    s.model = 3073;
    s.address = QStringLiteral("sdr.local:4532");
    s.device = QStringLiteral("/dev/ttyACM0");
    s.speed = 19200;
    s.timeout = 1500;
    s.save();
    QVERIFY(QFile::exists(file));
    // Every field set above should differ from its default, or a field that save() forgets would
    // still compare equal here.
    QCOMPARE(receiver::Settings::load(), s);
    {
        // Another setting of the program in the same file stays as it was.
        QSettings raw(file, QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("receiver/model")).toInt(), 3073);
        QCOMPARE(raw.value(QStringLiteral("receiver/address")).toString(), QStringLiteral("sdr.local:4532"));
        // The inner scope matters: its end destroys raw, and that writes these changes out before
        // load() reads the file again.
        raw.setValue(QStringLiteral("other/value"), 1);
        raw.setValue(QStringLiteral("receiver/timeout"), 999999);
        raw.setValue(QStringLiteral("receiver/speed"), QStringLiteral("fast"));
    }
    // Values spoiled by hand do not make load() fail. The timeout 999999 is brought down to the
    // upper limit of 10000, and the speed "fast", which is no number, becomes 0.
    const receiver::Settings edited = receiver::Settings::load();
    QCOMPARE(edited.timeout, 10000);
    QCOMPARE(edited.speed, 0);
    // Saving must touch only the receiver's own keys. If save() cleared the file first,
    // other/value would read back as 0 in the next line.
    edited.save();
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("other/value")).toInt(), 1);
}

// The port alone selects the hint: 7356 gives the one about Gqrx, 4532 the one about rigctld and
// SDR++, and any other, such as 5000, the general question. The failure messages compared in
// follow() and failures() end in that general question.
void TestReceiver::advice()
{
    QCOMPARE(receiver::programAdvice(7356),
             u("включено ли в Gqrx удалённое управление («Remote control» в меню Tools) и тот ли порт в его "
               "настройках «Remote control settings»?"));
    QCOMPARE(receiver::programAdvice(4532), u("запущен ли rigctld или модуль «Rigctl Server» в SDR++?"));
    QCOMPARE(receiver::programAdvice(5000),
             u("запущена ли программа приёмника и включено ли в ней управление по сети?"));
}

// The passband is part of what is expected, so a change of the width that goes with a mode shows
// up here as well as a change of the mode.
void TestReceiver::tune_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<QString>("logMode");
    QTest::addColumn<QString>("rigMode"); // as tuned() reports it
    QTest::addColumn<QString>("seen");    // rigctl's "m": mode and passband
    QTest::newRow("USB") << 7100000.0 << "USB"
                         << "USB"
                         << "USB 2800";
    QTest::newRow("NFM") << 145500000.0 << "NFM"
                         << "FM"
                         << "FM 12500";
    QTest::newRow("AM") << 9500000.0 << "AM"
                        << "AM"
                        << "AM 10000";
    QTest::newRow("WFM") << 101700000.0 << "WFM"
                         << "WFM"
                         << "WFM 200000";
    // The log's spelling is lower case on purpose: tuned() hands back "cw" as it was given, while
    // the receiver's mode is reported as "CW".
    QTest::newRow("CW") << 14025000.0 << "cw"
                        << "CW"
                        << "CW 500";
    // The frequency still changes. Only mode and passband stay, and "LSB 1800" is what tune() sets
    // on the receiver before it starts.
    QTest::newRow("a modulation Hamlib has none for: the mode stays") << 446006250.0 << "DMR"
                                                                      << ""
                                                                      << "LSB 1800";
}

void TestReceiver::tune()
{
    QFETCH(double, frequency);
    QFETCH(QString, logMode);
    QFETCH(QString, rigMode);
    QFETCH(QString, seen);
    Rigctld rig;
    // A check that fails inside the helper ends only the helper. The test has to look for itself
    // and stop, or it would go on against a receiver that never started.
    QVERIFY(!QTest::currentTestFailed());
    // Puts the receiver in a known mode that differs from what the other rows ask for, so an
    // unchanged mode can be told from one that was set. The empty string is what rigctl gives for
    // a command that was accepted.
    QCOMPARE(rig.rigctl({QStringLiteral("M"), QStringLiteral("LSB"), QStringLiteral("1800")}), QString());
    receiver::Control control(networkAt(rig.address()));
    QSignalSpy tuned(&control, &receiver::Control::tuned);
    QSignalSpy failed(&control, &receiver::Control::failed);
    control.tune(frequency, logMode);
    // Waits for either outcome, so a failure is shown at once with its message instead of after
    // ten seconds as a bare timeout.
    QTRY_VERIFY_WITH_TIMEOUT(tuned.count() + failed.count() > 0, 10000);
    // QVERIFY2 may evaluate its message even when the check holds, so the list is tested again
    // before at(0) is taken from it.
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(1).toString()));
    QCOMPARE(tuned.at(0).at(0).toDouble(), frequency);
    QCOMPARE(tuned.at(0).at(1).toString(), logMode);
    QCOMPARE(tuned.at(0).at(2).toString(), rigMode);
    // The cast to an integer is needed for the comparison: given the double, QString::number would
    // write 145500000 as "1.455e+08", while rigctl prints whole hertz.
    QCOMPARE(rig.rigctl({QStringLiteral("f")}), QString::number(qint64(frequency)));
    QCOMPARE(rig.rigctl({QStringLiteral("m")}), seen);
}

// rigctld now and then closes a connection it has just taken while other clients come and go: the first
// exchange on a new connection is asked once more on another, and a second drop is told.
void TestReceiver::droppedAtStart_data()
{
    QTest::addColumn<bool>("tune");
    QTest::addColumn<int>("drops");
    QTest::newRow("tune, dropped once") << true << 1;
    QTest::newRow("read, dropped once") << false << 1;
    QTest::newRow("tune, dropped again") << true << 2;
    QTest::newRow("read, dropped again") << false << 2;
}

// The receiver's program restarted between two requests: the connection the rig kept open is gone, and
// the first request after is asked again on a new one instead of failing.
void TestReceiver::receiversProgramRestarted()
{
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(rig.rigctl({u("F"), u("7100000")}), QString());
    receiver::Control control(networkAt(rig.address()));
    QSignalSpy received(&control, &receiver::Control::received);
    QSignalSpy failed(&control, &receiver::Control::failed);
    control.read();
    // The sum of both counts means one finished request, whichever way it ended. The next line
    // then tells the two apart.
    QTRY_COMPARE_WITH_TIMEOUT(received.count() + failed.count(), 1, 10000);
    QCOMPARE(received.count(), 1);
    rig.restart();
    QVERIFY(!QTest::currentTestFailed());
    // The control was not given a new address, so the program has to come back on the same port.
    // The frequency is a new one too, so a remembered 7100000 cannot pass for an answer from the
    // restarted program.
    QCOMPARE(rig.rigctl({u("F"), u("9100000")}), QString());
    control.read();
    QTRY_COMPARE_WITH_TIMEOUT(received.count() + failed.count(), 2, 10000);
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(1).toString()));
    QCOMPARE(received.at(1).at(0).value<receiver::Reading>().frequency, 9100000.0);
}

void TestReceiver::readingNoRadioHas_data()
{
    QTest::addColumn<QString>("tuned"); // what the dummy receiver is set to
    // The message prints six significant digits, so -145000000 is shown as -1.45e+08.
    QTest::addColumn<QString>("shown"); // the number in the message
    QTest::newRow("1e18") << u("1e18") << u("1e+18");
    QTest::newRow("negative") << u("-145000000") << u("-1.45e+08");
    // rigctld answers the dummy's NaN with the lowest 64-bit integer.
    QTest::newRow("not a number") << u("nan") << u("-9.22337e+18");
    // Only 1 kHz above the limit of 3000000000000 Hz. Six digits cannot show that, so the message
    // reads 3e+12, the same as the limit itself.
    QTest::newRow("just over 3000 GHz") << u("3000000001000") << u("3e+12");
}

// A reading is checked as a typed frequency is: one that no radio has is a failure, never a reading that
// would fill a box, a label or move the list's cursor.
void TestReceiver::readingNoRadioHas()
{
    QFETCH(QString, tuned);
    QFETCH(QString, shown);
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(rig.rigctl({u("F"), tuned}), QString());
    receiver::Control control(networkAt(rig.address()));
    // failureOf() watches only the failed signal. This spy is what shows that the bad reading was
    // not delivered as well.
    QSignalSpy received(&control, &receiver::Control::received);
    QCOMPARE(failureOf(control, receiver::Request::Read, [&] { control.read(); }),
             u("приёмник на %1 сообщает частоту %2 Гц, которой не бывает: частота бывает от 0 до 3000 ГГц — "
               "верны ли модель и настройки приёмника?")
                 .arg(rig.address(), shown));
    QCOMPARE(received.count(), 0);
}

void TestReceiver::droppedAtStart()
{
    QFETCH(bool, tune);
    QFETCH(int, drops);
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("7100000")}), QString());
    // The proxy stands between the control and rigctld. The rigctl calls in this test go to
    // rigctld directly, so they neither get dropped nor use up the drops.
    rigtest::DroppingProxy proxy(rig.port(), drops);
    receiver::Control control(networkAt(proxy.address()));
    QSignalSpy tuned(&control, &receiver::Control::tuned);
    QSignalSpy received(&control, &receiver::Control::received);
    QSignalSpy failed(&control, &receiver::Control::failed);
    // One name for the signal that means success, so the waiting and counting below serve both a
    // tune and a read.
    QSignalSpy& done = tune ? tuned : received;
    if (tune)
        control.tune(14200000, QStringLiteral("USB"));
    else
        control.read();
    QTRY_VERIFY_WITH_TIMEOUT(done.count() + failed.count() > 0, 10000);
    QCOMPARE(proxy.dropped(), drops);
    // After two drops a third connection would get through. That the request fails here therefore
    // shows it is asked twice and no more.
    if (drops == 2) {
        QCOMPARE(done.count(), 0);
        const QString message = failed.at(0).at(1).toString();
        // Only the words that name the operation are checked, setting the frequency or reading it,
        // not the whole sentence.
        QVERIFY2(
            message.contains(tune ? QStringLiteral("установку частоты") : QStringLiteral("чтение частоты")),
            qPrintable(message));
        return;
    }
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(1).toString()));
    if (tune) {
        QCOMPARE(rig.rigctl({QStringLiteral("f")}), QStringLiteral("14200000"));
        // The first word of the answer is the mode; the passband after it is left to tune().
        QCOMPARE(rig.rigctl({QStringLiteral("m")}).section(QLatin1Char(' '), 0, 0), QStringLiteral("USB"));
    } else {
        QCOMPARE(done.at(0).at(0).value<receiver::Reading>().frequency, 7100000.0);
    }
}

// Gqrx answers `\get_lock_mode` with RPRT 1: every tune still sends its mode, one M line each.
void TestReceiver::gqrxEveryTune()
{
    rigtest::GqrxLike gqrx;
    receiver::Control control(networkAt(gqrx.address(), 1000));
    QSignalSpy tuned(&control, &receiver::Control::tuned);
    QSignalSpy failed(&control, &receiver::Control::failed);
    // Each pair is the log's modulation and the mode the receiver should get for it. Neighbours
    // differ in mode, so a tune that left its mode out would leave the one before it and fail.
    const QList<std::pair<QString, QByteArray>> tunes = {{u("USB"), "USB"}, {u("AM"), "AM"},
                                                         {u("NFM"), "FM"},  {u("WFM"), "WFM"},
                                                         {u("CW"), "CW"},   {u("LSB"), "LSB"}};
    for (int i = 0; i < tunes.size(); ++i) {
        const double hz = 7000000.0 + 1000 * i;
        control.tune(hz, tunes[i].first);
        // Results pile up in the spies, so in round i there must be more than i of them: the third
        // tune, i = 2, waits for a third result and is checked against 7002000 Hz.
        QTRY_VERIFY_WITH_TIMEOUT(tuned.count() + failed.count() > i, 10000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(1).toString()));
        QCOMPARE(gqrx.frequency(), hz);
        QCOMPARE(gqrx.mode(), tunes[i].second);
    }
    // The exact count fails in both directions: fewer than six M lines means a mode was not sent,
    // more means one was sent twice.
    QCOMPARE(gqrx.linesOf("M").size(), tunes.size());
    QCOMPARE(gqrx.linesOf("F").size(), tunes.size());
    // Hamlib's network client sends this when it opens a connection, so the number of these lines
    // gives the number of times it connected.
    QCOMPARE(gqrx.linesOf("\\dump_state").size(), 1); // all on one connection
}

// Another client (a satellite tracker, `echo f | nc`) takes Gqrx's one connection: the next tune is asked
// again on a new one and arrives.
void TestReceiver::gqrxTakenByAnother()
{
    rigtest::GqrxLike gqrx;
    receiver::Control control(networkAt(gqrx.address(), 1000));
    QSignalSpy tuned(&control, &receiver::Control::tuned);
    QSignalSpy received(&control, &receiver::Control::received);
    QSignalSpy failed(&control, &receiver::Control::failed);
    // This tune opens the connection that is taken away afterwards. Without it the next tune would
    // simply connect for the first time and prove nothing.
    control.tune(7100000, u("USB"));
    QTRY_VERIFY_WITH_TIMEOUT(tuned.count() + failed.count() > 0, 10000);
    QCOMPARE(gqrx.linesOf("\\dump_state").size(), 1);
    // Connects as a second client, asks for the frequency and leaves when its socket is destroyed.
    // The checks inside return only from the lambda, not from the test.
    const auto another = [&] {
        const int before = gqrx.connections();
        QTcpSocket other;
        other.connectToHost(QHostAddress::LocalHost, quint16(gqrx.address().section(u(":"), 1).toInt()));
        QVERIFY(other.waitForConnected(5000));
        other.write("f\n");
        QVERIFY(other.waitForReadyRead(5000));
        QTRY_COMPARE(gqrx.connections(), before + 1);
    };
    another();
    control.tune(14200000, u("AM"));
    // One result is there from the first tune, so more than one means the second tune has
    // finished.
    QTRY_VERIFY_WITH_TIMEOUT(tuned.count() + failed.count() > 1, 10000);
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(1).toString()));
    QCOMPARE(gqrx.frequency(), 14200000.0);
    QCOMPARE(gqrx.mode(), QByteArray("AM"));
    // A read too.
    another();
    control.read();
    QTRY_VERIFY_WITH_TIMEOUT(received.count() + failed.count() > 0, 10000);
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(1).toString()));
    QCOMPARE(received.at(0).at(0).value<receiver::Reading>().frequency, 14200000.0);
}

// Gqrx's own names of its modes, which Hamlib cannot parse, read as the log's modulations.
void TestReceiver::gqrxModes_data()
{
    QTest::addColumn<QByteArray>("gqrxMode");
    QTest::addColumn<QString>("logMode");
    QTest::newRow("WFM_ST") << QByteArray("WFM_ST") << u("WFM");
    QTest::newRow("WFM_ST_OIRT") << QByteArray("WFM_ST_OIRT") << u("WFM");
    QTest::newRow("CWL") << QByteArray("CWL") << u("CW");
    QTest::newRow("CWU") << QByteArray("CWU") << u("CW");
    QTest::newRow("USB, which Hamlib reads itself") << QByteArray("USB") << u("USB");
    // A demodulator that is off is not a failure: the reading arrives with its frequency and
    // passband and an empty mode.
    QTest::newRow("demodulator off") << QByteArray("OFF") << QString();
}

void TestReceiver::gqrxModes()
{
    QFETCH(QByteArray, gqrxMode);
    QFETCH(QString, logMode);
    rigtest::GqrxLike gqrx(gqrxMode, 160000);
    receiver::Control control(networkAt(gqrx.address(), 1000));
    QSignalSpy received(&control, &receiver::Control::received);
    QSignalSpy failed(&control, &receiver::Control::failed);
    for (int i = 1; i <= 2; ++i) { // the answer read again leaves nothing behind for the next request
        control.read();
        QTRY_VERIFY_WITH_TIMEOUT(received.count() + failed.count() >= i, 10000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(1).toString()));
        const auto reading = received.last().at(0).value<receiver::Reading>();
        // The test never sets this frequency; it is the one GqrxLike starts with.
        QCOMPARE(reading.frequency, 145500000.0);
        QCOMPARE(reading.mode, logMode);
        QCOMPARE(reading.passband, qint64(160000));
    }
}

// A reading carries the mode twice: mode is the log's name and rigMode the receiver's. For LSB
// they are the same, for FM they are NFM and FM, which is why the second half uses FM.
void TestReceiver::read()
{
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    receiver::Control control(networkAt(rig.address()));
    QSignalSpy received(&control, &receiver::Control::received);
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("7100000")}), QString());
    QCOMPARE(rig.rigctl({QStringLiteral("M"), QStringLiteral("LSB"), QStringLiteral("2400")}), QString());
    control.read();
    QVERIFY(received.wait(10000));
    receiver::Reading r = received.at(0).at(0).value<receiver::Reading>();
    QCOMPARE(r.frequency, 7100000.0);
    QCOMPARE(r.mode, QStringLiteral("LSB"));
    QCOMPARE(r.rigMode, QStringLiteral("LSB"));
    QCOMPARE(r.passband, 2400);
    // The rig stays open between requests, and each read asks the receiver anew.
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("145500000")}), QString());
    QCOMPARE(rig.rigctl({QStringLiteral("M"), QStringLiteral("FM"), QStringLiteral("15000")}), QString());
    control.read();
    QVERIFY(received.wait(10000));
    r = received.at(1).at(0).value<receiver::Reading>();
    QCOMPARE(r.frequency, 145500000.0);
    QCOMPARE(r.mode, QStringLiteral("NFM"));
    QCOMPARE(r.rigMode, QStringLiteral("FM"));
}

void TestReceiver::check()
{
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("3330000")}), QString());
    // Nothing is expected to answer on port 1. If check() went on using this address, checked
    // would not come and the wait below would run out.
    receiver::Control control(networkAt(QStringLiteral("127.0.0.1:1")));
    // The check uses the settings it is given last, whatever came before.
    control.setSettings(networkAt(rig.address()));
    QSignalSpy checked(&control, &receiver::Control::checked);
    control.check();
    QVERIFY(checked.wait(10000));
    QCOMPARE(checked.at(0).at(0).value<receiver::Reading>().frequency, 3330000.0);
}

void TestReceiver::follow()
{
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("7000000")}), QString());
    receiver::Control control(networkAt(rig.address()));
    QSignalSpy followed(&control, &receiver::Control::followed);
    QSignalSpy changed(&control, &receiver::Control::followingChanged);
    QSignalSpy failed(&control, &receiver::Control::failed);
    control.setFollowing(true);
    QVERIFY(control.isFollowing());
    // The change is counted with no wait in between, so followingChanged has to be emitted from
    // within setFollowing() itself and not later by the worker.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QVERIFY(followed.wait(10000));
    // The first report gives the frequency the receiver already has; it does not wait for a
    // change.
    QCOMPARE(followed.last().at(0).value<receiver::Reading>().frequency, 7000000.0);

    // Tuning across a band: each new frequency is reported once, in order.
    for (int khz : {7010, 7020, 7030}) {
        QCOMPARE(rig.rigctl({QStringLiteral("F"), QString::number(khz * 1000)}), QString());
        // The next step is taken only after this one has been reported. Set in quick succession, a
        // frequency could come and go between two polls and never be seen.
        QTRY_COMPARE_WITH_TIMEOUT(followed.last().at(0).value<receiver::Reading>().frequency, khz * 1000.0,
                                  10000);
    }
    const qsizetype reports = followed.count();
    // One report for the starting 7000000 and one for each of the three steps. Polls that find
    // nothing new must not add to it.
    QCOMPARE(reports, 4);

    // The receiver goes away: following stops itself and says why.
    rig.stop();
    // The first change was switching on, the second is the control switching itself off. The long
    // limit leaves time for the lost connection to be tried again before it gives up.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 20000);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
    const QString reason = changed.at(1).at(1).toString();
    QCOMPARE(reason, u("127.0.0.1:%1 отклоняет соединение: на этом порту никто не слушает — запущена ли "
                       "программа приёмника и включено ли в ней управление по сети?")
                         .arg(rig.port()));
    QVERIFY(!control.isFollowing());
    // The end of following is told through both signals, once each: followingChanged carries the
    // reason, and failed names the request it belongs to.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).value<receiver::Request>(), receiver::Request::Follow);
    // The stored reason is the bare sentence. failureText() puts the words about following having
    // stopped in front of it.
    QCOMPARE(receiver::failureText(receiver::Request::Follow, reason),
             u("Слежение за приёмником остановлено — связь потеряна: ") + reason);
}

void TestReceiver::followTurnedOff()
{
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    receiver::Control control(networkAt(rig.address()));
    QSignalSpy followed(&control, &receiver::Control::followed);
    QSignalSpy changed(&control, &receiver::Control::followingChanged);
    QSignalSpy received(&control, &receiver::Control::received);
    control.setFollowing(true);
    QVERIFY(followed.wait(10000));
    control.setFollowing(false);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
    // An empty reason marks a stop that was asked for; when the receiver is lost, as in follow(),
    // the text is filled.
    QCOMPARE(changed.at(1).at(1).toString(), QString());
    control.read(); // done after the worker has stopped polling
    QVERIFY(received.wait(10000));
    // Counted only after the read has come back, because a poll already under way when following
    // was switched off could still deliver a report.
    const qsizetype reports = followed.count();
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("9000000")}), QString());
    // The new frequency is one that polling would have reported. This read shows that the receiver
    // has it and gives a poll time to happen, so an unchanged count means polling has really
    // stopped.
    control.read();
    QVERIFY(received.wait(10000));
    QCOMPARE(received.last().at(0).value<receiver::Reading>().frequency, 9000000.0);
    QCOMPARE(followed.count(), reports);
    QCOMPARE(changed.count(), 2);
}

void TestReceiver::failures_data()
{
    QTest::addColumn<int>("way"); // -1: nobody listens
    // %1 stands for the address, which is known only when the server is running; failures() fills
    // it in.
    QTest::addColumn<QString>("message");
    // False only leaves out the check on the event loop's turns; it does not assert that the
    // failure comes quickly.
    QTest::addColumn<bool>("waits"); // the request waits at least the settings' wait
    QTest::newRow("refused") << -1
                             << u("%1 отклоняет соединение: на этом порту никто не слушает — запущена ли "
                                  "программа приёмника и включено ли в ней управление по сети?")
                             << false;
    QTest::newRow("no answer") << int(BadServer::Way::Hang)
                               << u("нет ответа от %1 — запущена ли программа приёмника и включено ли в ней "
                                    "управление по сети?")
                               << true;
    QTest::newRow("garbage") << int(BadServer::Way::Garbage)
                             << u("%1 отвечает не как программа приёмника («HTTP/1.1 400 Bad Request») — "
                                  "проверьте порт: там другая программа")
                             << true;
    QTest::newRow("closed")
        << int(BadServer::Way::Close)
        << u("%1 закрывает соединение, не ответив, — если это Gqrx, добавьте адрес этого компьютера "
             "(127.0.0.1, если Gqrx на нём же) в «Allowed hosts» его настроек «Remote "
             "control settings»; иначе к программе приёмника уже "
             "подключена другая программа, или на этом порту не она")
        << false;
    // An answer that keeps arriving gets longer than the 0.5 s wait set in failures(), but not
    // without end: after 2.5 s the request is given up.
    QTest::newRow("an answer that never ends")
        << int(BadServer::Way::Drip)
        << u("%1 начинает отвечать, но не заканчивает ответ за 2,5 с — программа приёмника зависла, или на "
             "этом порту не она")
        << true;
    // The message names both times, the 1.2 s the answer took and the 0.5 s that were allowed, so
    // the user can see how far to raise the wait.
    QTest::newRow("slow") << int(BadServer::Way::Slow)
                          << u("%1 отвечает через 1,2 с, а программа ждёт ответа 0,5 с — увеличьте ожидание "
                               "в настройках приёмника или разгрузите компьютер с приёмником")
                          << true;
}

void TestReceiver::failures()
{
    QFETCH(int, way);
    QFETCH(QString, message);
    QFETCH(bool, waits);
    std::unique_ptr<BadServer> server;
    // Nobody listens at this address, which the row with way -1 uses as it is. The other rows
    // replace it with their server's.
    const rigtest::HeldPort closed;
    QString address = closed.address();
    if (way >= 0) {
        server = std::make_unique<BadServer>(BadServer::Way(way));
        address = server->address();
    }
    // One control serves the tune, the read and the following below, so each request after the
    // first also shows that an earlier failure left it usable.
    receiver::Control control(networkAt(address, 500));
    int ticks = 0;
    for (receiver::Request request : {receiver::Request::Tune, receiver::Request::Read}) {
        QString got = failureOf(
            control, request,
            [&] {
                if (request == receiver::Request::Tune)
                    control.tune(7100000, QStringLiteral("USB"));
                else
                    control.read();
            },
            &ticks);
        // How late the slow answer came depends on the machine's load; the tenths are its own.
        if (way == int(BadServer::Way::Slow))
            got.replace(QRegularExpression(QStringLiteral("через \\d+,\\d с")), u("через 1,2 с"));
        QCOMPARE(got, message.arg(address));
        // Half a second and more went by on the receiver's thread; the window's loop turned meanwhile.
        if (waits)
            QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    }
    // The window goes on: a request after a failure is tried again, and fails the same way.
    QSignalSpy followed(&control, &receiver::Control::followed);
    // Made after the two failed requests, so it counts only what following does: one change for
    // on, one for off.
    QSignalSpy changed(&control, &receiver::Control::followingChanged);
    control.setFollowing(true);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 20000);
    // toString() returns a copy, so the replacement does not alter what the spy recorded.
    QCOMPARE(changed.at(1).at(1).toString().replace(QRegularExpression(QStringLiteral("через \\d+,\\d с")),
                                                    u("через 1,2 с")),
             message.arg(address));
    // Following that never reached a receiver ends without having reported any reading.
    QCOMPARE(followed.count(), 0);
}

// Each row spoils one setting and expects the sentence about that one. The rows with model 2 are
// judged by the address, those with 3073 by the device.
void TestReceiver::badSettings_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("message");
    QTest::newRow("address") << 2 << "127.0.0.1"
                             << ""
                             << u("адрес «127.0.0.1» не понят — нужен вид «компьютер:порт», например "
                                  "127.0.0.1:7356");
    // Address and device are empty here as well, yet the message is about the model, so an unknown
    // model is reported ahead of them.
    QTest::newRow("unknown model") << 999999 << ""
                                   << ""
                                   << u("модель Hamlib 999999 не известна — выберите модель "
                                        "в настройках приёмника");
    QTest::newRow("no device") << 3073 << ""
                               << "/nonexistent/ttyUSB9"
                               << u("порт /nonexistent/ttyUSB9 не найден — подключён ли приёмник и верно ли "
                                    "указано устройство?");
    // A device of only spaces counts as none given, not as a port that was not found.
    QTest::newRow("no device given")
        << 3073 << ""
        << " " << u("не указан порт приёмника — укажите устройство, например /dev/ttyUSB0");
    // The ending .invalid is reserved and never belongs to a real host, so the lookup fails on any
    // network. The message names the host without its port.
    QTest::newRow("unknown host")
        << 2 << "no-such-host.invalid:4532"
        << ""
        << u("адрес «no-such-host.invalid» не найден — проверьте имя компьютера или "
             "IP-адрес в настройках приёмника");
}

void TestReceiver::badSettings()
{
    QFETCH(int, model);
    QFETCH(QString, address);
    QFETCH(QString, device);
    QFETCH(QString, message);
    // Built by hand and not with networkAt(), because the rows need their own model and device;
    // speed and timeout stay at their defaults.
    receiver::Settings s;
    s.model = model;
    s.address = address;
    s.device = device;
    receiver::Control control(s);
    QCOMPARE(failureOf(control, receiver::Request::Check, [&] { control.check(); }), message);
}

// Gives the tests a QCoreApplication, whose event loop delivers the signals from the receiver's
// thread, without needing a display.
QTEST_GUILESS_MAIN(TestReceiver)
#include "test_receiver.moc"
