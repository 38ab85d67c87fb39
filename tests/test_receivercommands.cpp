// The windows' receiver commands against Hamlib's dummy receiver (rigctld -m 1) and a real log read
// through the main list's statement: a tune sends the current record's frequency and modulation (rigctl
// reads them back), a record with nothing to tune to says so, «take» gives the texts the editor's boxes
// show, following walks the cursor over the list within its filter as the receiver is retuned, and stops
// itself, saying so once, when the receiver goes away, while the GUI thread's loop goes on turning.

#include "control.h"
#include "datatest.h"
#include "messagebox.h"
#include "receivercommands.h"
#include "rigtest.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

using datatest::TempLog;
using rigtest::BadServer;
using rigtest::Rigctld;
using testutil::u;

namespace {

// A row for openList(). The mode is a bare pointer to UTF-8 text, so whoever builds an Observation
// keeps that text alive until openList() has returned.
struct Observation {
    double hz; // 0: none
    const char* mode;
};

// Counts the turns of the GUI thread's event loop.
class Ticks {
public:
    // The timer fires only while the GUI thread's event loop runs, so a blocked thread leaves the
    // count standing. At 20 ms a turn, ten turns mean that the loop was free for about 200 ms.
    Ticks()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_turns; });
        m_timer.start(20);
    }
    int turns() const { return m_turns; }

private:
    QTimer m_timer;
    int m_turns = 0;
};

// The computer is spelled out and %1 stands for the port alone, so the tests that fill it in pass
// only the part after the colon.
const char* const kRefused =
    "127.0.0.1:%1 отклоняет соединение: на этом порту никто не слушает — запущена ли "
    "программа приёмника и включено ли в ней управление по сети?";

} // namespace

// A test sets m_condition if it needs a filter, calls openList() and then start(), in that order:
// start() hands the raw pointer of m_list to the commands. Boxes and status texts end up in
// m_boxes and m_status, where the test reads them.
class TestReceiverCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each row of a data table, not just around each
    // function, so every row begins with a fresh log, no filter and no boxes.
    void init();
    void cleanup();

    void boxTexts_data();
    void boxTexts();

    void tune_data();
    void tune();
    void nothingToTune_data();
    void nothingToTune();
    void tuneFails();
    void tuneGqrxEveryTime();

    void take_data();
    void take();
    void takeFails();

    void follow_data();
    void follow();
    void followKeepsTheTunedRecord();
    void followAnotherFilter();
    void followStopsItself();
    void followANonsenseReading_data();
    void followANonsenseReading();
    void followSlowFilter();

private:
    // Returns the keys in the order of the observations, so keys[i] is the record made from row i.
    // The tests name the expected record by that index.
    QList<qint64> openList(const QList<Observation>& observations);
    void start(const QString& address, int timeout = rigtest::kRigctldWait);
    // The main list's statement for the condition, with the frequency shown in kilohertz.
    QString listSql() const
    {
        // Reads m_condition at the moment of the call. After changing the condition a test has to
        // set this statement on the list and open it again, or the list and the commands work
        // under different filters.
        return data::listQueryText(data::displayUnit(u("КГц")).expression, m_condition);
    }
    // The key of the record under the list's cursor, which is how the tests see where following or
    // tuning has left it.
    qint64 currentKey() { return m_list->field(QStringLiteral("k")).asInteger(); }
    // Waits for the receiver's thread to have done every request before this one.
    void settle();

    QTemporaryDir m_home;
    std::unique_ptr<TempLog> m_log;
    std::unique_ptr<data::Query> m_list;
    QString m_condition;
    QString m_status;
    QList<platform::MessageBox::Shown> m_boxes;
    std::unique_ptr<receiver::Control> m_control;
    std::unique_ptr<QWidget> m_window;
    // A child of m_window, deleted with it. cleanup() clears the pointer right after the window is
    // gone.
    ReceiverCommands* m_commands = nullptr; // the window's
};

void TestReceiverCommands::initTestCase()
{
    testutil::useRussianLocale();
    QVERIFY(m_home.isValid());
    // Points the settings directory at the temporary one, so that nothing here reads or writes the
    // settings of the user who runs the tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    // Replaces the real dialogs: each box is noted and answered with OK at once. A modal box would
    // otherwise wait for a click and hold up the test.
    platform::MessageBox::setHandler([this](const platform::MessageBox::Shown& box) {
        m_boxes << box;
        return QMessageBox::Ok;
    });
}

void TestReceiverCommands::init()
{
    m_log = std::make_unique<TempLog>();
    // The modulations this log knows. take_data() counts on exactly these three: FM is found among
    // them, while RTTY has no counterpart.
    m_log->execute(u("insert into modes(npp, name) values(1, 'AM'), (2, 'FM'), (3, 'USB')"));
    m_condition.clear();
    m_status.clear();
    m_boxes.clear();
}

// The order matters. The window takes the commands with it, and they hold pointers to the control
// and the list; the list in turn works on the log's connection, so the log goes last.
void TestReceiverCommands::cleanup()
{
    m_window.reset();
    m_commands = nullptr;
    m_control.reset();
    m_list.reset();
    m_log.reset();
}

QList<qint64> TestReceiverCommands::openList(const QList<Observation>& observations)
{
    QList<qint64> keys;
    for (const Observation& o : observations) {
        QVariantMap columns{{QStringLiteral("mode"), u(o.mode)}, {QStringLiteral("qth"), u("Москва")}};
        // Zero leaves the column out of the record altogether instead of storing 0, which gives
        // the tests a record without a reception frequency.
        if (o.hz != 0)
            columns.insert(QStringLiteral("freq_rx"), QString::number(qint64(o.hz)));
        keys << m_log->addObservation(columns);
    }
    m_list = std::make_unique<data::Query>(&m_log->connection());
    // The statement takes in m_condition as it is now, so a test that wants a filtered list sets
    // the condition before calling openList().
    m_list->setSql(listSql());
    m_list->open();
    return keys;
}

void TestReceiverCommands::start(const QString& address, int timeout)
{
    receiver::Settings s;
    s.address = address;
    s.timeout = timeout;
    m_control = std::make_unique<receiver::Control>(s);
    m_window = std::make_unique<QWidget>();
    // The lambdas look at the test's members when they are called, not now. A condition changed
    // after start() is therefore what the commands get next, which followSlowFilter() depends on.
    m_commands = new ReceiverCommands(
        m_control.get(), m_list.get(), [this](qint64 key) { m_list->locate(QStringLiteral("k"), key); },
        [this] { return m_condition; }, [this](const QString& text) { m_status = text; }, m_window.get());
}

void TestReceiverCommands::settle()
{
    // Both outcomes end the wait, because settle() is also used after the receiver has gone away.
    // The spies are made before the request, so that an answer cannot slip past them.
    QSignalSpy received(m_control.get(), &receiver::Control::received);
    QSignalSpy failed(m_control.get(), &receiver::Control::failed);
    m_control->read();
    QTRY_VERIFY_WITH_TIMEOUT(received.count() + failed.count() > 0, 10000);
}

void TestReceiverCommands::boxTexts_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QString>("logMode");
    QTest::addColumn<QStringList>("pickList");
    QTest::addColumn<QString>("mode");
    const QStringList usual{u("AM"), u("FM"), u("USB")};
    QTest::newRow("USB") << 7100000.0 << "7100000"
                         << "USB" << usual << "USB";
    // The editor's box holds hertz with the decimal comma, as it shows a stored frequency.
    QTest::newRow("a fraction of a hertz") << 7100000.5 << u("7100000,5") << "AM" << usual << "AM";
    QTest::newRow("NFM where the log calls it FM") << 145500000.0 << "145500000"
                                                   << "NFM" << usual << "FM";
    QTest::newRow("NFM where the log has NFM too") << 145500000.0 << "145500000"
                                                   << "NFM" << QStringList{u("FM"), u("NFM")} << "NFM";
    QTest::newRow("the log's own spelling") << 7100000.0 << "7100000"
                                            << "USB" << QStringList{u("am"), u("usb")} << "usb";
    QTest::newRow("a name the pick list lacks") << 101700000.0 << "101700000"
                                                << "WFM" << usual << "WFM";
    QTest::newRow("no name for the receiver's mode") << 14074000.0 << "14074000"
                                                     << "" << usual << "";
}

// Both functions are static, so no receiver, log or window is needed. The pick list decides the
// name: NFM becomes FM with AM, FM, USB on offer, but stays NFM when the list has NFM itself.
void TestReceiverCommands::boxTexts()
{
    QFETCH(double, hz);
    QFETCH(QString, frequency);
    QFETCH(QString, logMode);
    QFETCH(QStringList, pickList);
    QFETCH(QString, mode);
    QCOMPARE(ReceiverCommands::frequencyText(hz), frequency);
    QCOMPARE(ReceiverCommands::modeText(logMode, pickList), mode);
}

void TestReceiverCommands::tune_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<QString>("logMode");
    QTest::addColumn<QString>("seen"); // rigctl's "m": the mode, before its passband
    QTest::newRow("USB") << 7100000.0 << "USB"
                         << "USB";
    QTest::newRow("NFM") << 145500000.0 << "NFM"
                         << "FM";
    // Written in small letters in the log: the case of the stored name must not keep the mode from
    // being set.
    QTest::newRow("WFM") << 101700000.0 << "wfm"
                         << "WFM";
    // The LSB expected here is the mode tune() gives the receiver beforehand. The frequency must
    // still be set, though the modulation cannot be.
    QTest::newRow("a modulation Hamlib has none for: the mode stays") << 446006250.0 << "DMR"
                                                                      << "LSB";
}

void TestReceiverCommands::tune()
{
    QFETCH(double, hz);
    QFETCH(QString, logMode);
    QFETCH(QString, seen);
    Rigctld rig;
    // A check that fails inside a helper returns from that helper only, so the test asks here
    // whether it has already failed before going on with the receiver.
    QVERIFY(!QTest::currentTestFailed());
    // LSB is the mode of none of the records, so a receiver that reads back USB, FM or WFM was
    // really switched by the command.
    QCOMPARE(rig.rigctl({QStringLiteral("M"), QStringLiteral("LSB"), QStringLiteral("1800")}), QString());
    // Kept in a named variable because the Observation below holds only a pointer to these bytes;
    // a temporary would be gone before openList() read it.
    const QByteArray mode = logMode.toUtf8();
    // The records on either side have other frequencies, 3 MHz and 900 MHz, so tuning to the wrong
    // record shows in the frequency read back.
    const QList<qint64> keys = openList({{3000000, "AM"}, {hz, mode.constData()}, {900000000, "USB"}});
    start(rig.address());
    // The record under the cursor, not the first one.
    QVERIFY(m_list->locate(QStringLiteral("k"), keys[1]));
    QSignalSpy tuned(m_control.get(), &receiver::Control::tuned);
    m_commands->tuneToCurrent();
    QVERIFY(tuned.wait(10000));
    QCOMPARE(rig.rigctl({QStringLiteral("f")}), QString::number(qint64(hz)));
    QCOMPARE(rig.rigctl({QStringLiteral("m")}).section(QLatin1Char(' '), 0, 0), seen);
    QCOMPARE(m_boxes.count(), 0);
}

void TestReceiverCommands::nothingToTune_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("deleted"); // the current record is deleted after the list was read
    QTest::addColumn<QString>("message");
    QTest::newRow("a record without a frequency")
        << 1 << false << u("У записи нет частоты приёма — настроить приёмник не на что.");
    QTest::newRow("an empty list") << 0 << false << u("В списке нет записей — настроить приёмник не на что.");
    QTest::newRow("a record deleted since")
        << 1 << true << u("Этой записи уже нет в журнале — настроить приёмник не на что.");
}

void TestReceiverCommands::nothingToTune()
{
    QFETCH(int, records);
    QFETCH(bool, deleted);
    QFETCH(QString, message);
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    // A frequency that belongs to no record. Finding it unchanged at the end proves that the
    // command sent nothing to the receiver.
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("3330000")}), QString());
    QList<Observation> observations;
    if (records > 0)
        observations << Observation{deleted ? 7100000.0 : 0.0, "AM"};
    const QList<qint64> keys = openList(observations);
    start(rig.address());
    // Deleted behind the open list's back: the list was read earlier and still has its cursor on
    // the key, so the command has to find out for itself that the record is gone.
    if (deleted)
        m_log->execute(QStringLiteral("delete from log where k=") + QString::number(keys[0]));
    m_commands->tuneToCurrent();
    QCOMPARE(m_boxes.count(), 1);
    QCOMPARE(m_boxes[0].kind, platform::MessageBox::Kind::Information);
    QCOMPARE(m_boxes[0].owner, m_window.get());
    QCOMPARE(m_boxes[0].text, message);
    // Gives a tune sent by mistake the time to reach the receiver. Without the wait the frequency
    // could be read before the change and the check would pass for nothing.
    settle();
    QCOMPARE(rig.rigctl({QStringLiteral("f")}), QStringLiteral("3330000"));
}

void TestReceiverCommands::tuneFails()
{
    BadServer server(BadServer::Way::Hang);
    openList({{7100000, "USB"}});
    // The server takes the connection but gives no answer, so the request runs into this limit of
    // 500 ms.
    start(server.address(), 500);
    Ticks ticks;
    QSignalSpy failed(m_control.get(), &receiver::Control::failed);
    m_commands->tuneToCurrent();
    QVERIFY(failed.wait(10000));
    QCOMPARE(m_boxes.count(), 1);
    QCOMPARE(m_boxes[0].kind, platform::MessageBox::Kind::Error);
    QCOMPARE(m_boxes[0].text, u("Не удалось настроить приёмник: нет ответа от %1 — запущена ли программа "
                                "приёмника и включено ли в ней управление по сети?")
                                  .arg(server.address()));
    // The wait of 500 ms has room for some 25 turns of 20 ms. Ten are asked for, which leaves
    // slack for a busy machine but not for a GUI thread that waits for the receiver itself.
    QVERIFY2(ticks.turns() >= 10, qPrintable(QString::number(ticks.turns())));
    // A failure of another's request is not this command's to tell.
    m_control->check();
    QVERIFY(failed.wait(10000));
    QCOMPARE(m_boxes.count(), 1);
}

// F5 on record after record, against a receiver program that behaves as Gqrx's remote control: every press
// sets the frequency and the modulation, on the one connection Gqrx gives.
void TestReceiverCommands::tuneGqrxEveryTime()
{
    rigtest::GqrxLike gqrx;
    const QList<qint64> keys = openList({{3000000, "AM"},
                                         {7100000, "LSB"},
                                         {14200000, "USB"},
                                         {101700000, "WFM"},
                                         {145500000, "NFM"},
                                         {10100000, "CW"}});
    start(gqrx.address(), 1000);
    QSignalSpy tuned(m_control.get(), &receiver::Control::tuned);
    // What the receiver program ends up with, not what the log says: the record with NFM arrives
    // as FM, the others under their own names.
    const QList<std::pair<double, QByteArray>> expected = {{3000000, "AM"},   {7100000, "LSB"},
                                                           {14200000, "USB"}, {101700000, "WFM"},
                                                           {145500000, "FM"}, {10100000, "CW"}};
    for (int i = 0; i < keys.size(); ++i) {
        QVERIFY(m_list->locate(QStringLiteral("k"), keys[i]));
        m_commands->tuneToCurrent();
        // Each press ends in one tuned signal or one box, so the sum reaches i + 1 either way. A
        // failure thus ends the wait at once, and the next line reports it.
        QTRY_COMPARE_WITH_TIMEOUT(tuned.count() + m_boxes.count(), i + 1, 10000);
        QCOMPARE(m_boxes.count(), 0);
        QCOMPARE(gqrx.frequency(), expected[i].first);
        QCOMPARE(gqrx.mode(), expected[i].second);
    }
    // One modulation command for each record: a press that left the mode alone would make the
    // count fall short of six.
    QCOMPARE(gqrx.linesOf("M").size(), keys.size());
    // Hamlib's network model asks for this when it opens a connection, so a single line means that
    // six presses shared one connection and did not reopen it.
    QCOMPARE(gqrx.linesOf("\\dump_state").size(), 1);
}

void TestReceiverCommands::take_data()
{
    QTest::addColumn<QString>("hz");
    QTest::addColumn<QString>("rigMode");
    QTest::addColumn<QString>("mode"); // as the pick list of the log (AM, FM, USB) names it
    QTest::newRow("USB") << "7100000"
                         << "USB"
                         << "USB";
    QTest::newRow("FM: the log's FM") << "145500000"
                                      << "FM"
                                      << "FM";
    QTest::newRow("PKTUSB") << "14074000"
                            << "PKTUSB"
                            << "USB";
    // A mode without a name still gives an answer: the callback gets the frequency and an empty
    // text, which leaves two entries in the list of what was taken.
    QTest::newRow("RTTY: no name") << "14080000"
                                   << "RTTY"
                                   << "";
}

void TestReceiverCommands::take()
{
    QFETCH(QString, hz);
    QFETCH(QString, rigMode);
    QFETCH(QString, mode);
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(rig.rigctl({QStringLiteral("F"), hz}), QString());
    // A passband of 0 asks Hamlib for the mode's usual width, so the rows need not name one.
    QCOMPARE(rig.rigctl({QStringLiteral("M"), rigMode, QStringLiteral("0")}), QString());
    // Taking from the receiver does not depend on a current record, and an empty list shows it.
    openList({});
    start(rig.address());
    QWidget editor;
    QStringList taken;
    Ticks ticks;
    m_commands->take(&editor, [&taken](const QString& f, const QString& m) { taken << f << m; });
    // Ends on a box as well as on an answer, so that a failure shows its text in the next line
    // instead of running out the ten seconds. There value(0) gives an empty box where an index
    // would be out of range.
    QTRY_VERIFY_WITH_TIMEOUT(taken.count() == 2 || !m_boxes.isEmpty(), 10000);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.value(0).text));
    QCOMPARE(taken, (QStringList{hz, mode}));
}

// Two failures on one control: first a port that refuses the connection while the editor is open,
// then a server that stays silent while the editor is closed. The counts at the end cover both
// halves.
void TestReceiverCommands::takeFails()
{
    openList({});
    const rigtest::HeldPort closed;
    const QString address = closed.address();
    start(address, 500);
    int calls = 0;
    {
        QWidget editor;
        m_commands->take(&editor, [&calls](const QString&, const QString&) { ++calls; });
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.count(), 1, 10000);
        QCOMPARE(m_boxes[0].kind, platform::MessageBox::Kind::Error);
        // Over the editor that asked.
        QCOMPARE(m_boxes[0].owner, &editor);
        // The address has the form computer:port, and the section after the colon is the port that
        // the message text expects.
        QCOMPARE(m_boxes[0].text, u("Не удалось прочитать частоту приёмника: ") +
                                      u(kRefused).arg(address.section(QLatin1Char(':'), 1)));
    }
    // An editor closed before the answer came is given nothing, and nothing is said.
    BadServer server(BadServer::Way::Hang);
    // Copies the control's present settings and changes the address alone, so the timeout of 500
    // ms from start() holds for the silent server too.
    m_control->setSettings([&] {
        receiver::Settings s = m_control->settings();
        s.address = server.address();
        return s;
    }());
    QSignalSpy failed(m_control.get(), &receiver::Control::failed);
    {
        // The editor is destroyed at the end of this block, while the request is still waiting for
        // its 500 ms to run out.
        QWidget editor;
        m_commands->take(&editor, [&calls](const QString&, const QString&) { ++calls; });
    }
    QVERIFY(failed.wait(10000));
    QCOMPARE(calls, 0);
    // Still the box from the first half: the second request failed without adding one.
    QCOMPARE(m_boxes.count(), 1);
}

// The label shows the record's frequency minus the receiver's. At 7016 kHz the nearest record is
// the AM one at 7015, −1 kHz. Under the filter for USB that record is out, and 7020 at +4 kHz wins
// over 7010 at −6 kHz.
void TestReceiverCommands::follow_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QList<int>>("nearest"); // the record for each of the steps below
    QTest::addColumn<QStringList>("status");
    QTest::newRow("every record") << QString() << QList<int>{0, 2, 1, 5}
                                  << QStringList{u("ближайшая: −1,2 кГц"), u("ближайшая: −1 кГц"),
                                                 u("ближайшая: −2 кГц"), u("ближайшая: +100 кГц")};
    QTest::newRow("the filter's") << u("mode='USB'") << QList<int>{0, 3, 1, 5}
                                  << QStringList{u("ближайшая: −1,2 кГц"), u("ближайшая: +4 кГц"),
                                                 u("ближайшая: −2 кГц"), u("ближайшая: +100 кГц")};
}

void TestReceiverCommands::follow()
{
    QFETCH(QString, condition);
    QFETCH(QList<int>, nearest);
    QFETCH(QStringList, status);
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    // Below every record, so the first reading already has a definite answer: 7 MHz is nearest, 4
    // MHz up.
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("3000000")}), QString());
    m_condition = condition;
    const QList<qint64> keys = openList({{7000000, "USB"},
                                         {7010000, "USB"},
                                         {7015000, "AM"},
                                         {7020000, "USB"},
                                         {0, "AM"},
                                         {14200000, "USB"}});
    start(rig.address());
    QSignalSpy changed(m_commands, &ReceiverCommands::followingChanged);
    Ticks ticks;
    m_commands->setFollowing(true);
    QVERIFY(m_commands->isFollowing());
    // Checked without waiting: setFollowing() tells of the change before it returns, not when the
    // first reading comes in.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(m_status, u("ближайшая: +4 МГц"), 10000);
    QCOMPARE(currentKey(), keys[0]);

    // Tuning across the band walks the list.
    const double steps[] = {7001200, 7016000, 7012000, 14100000};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(rig.rigctl({QStringLiteral("F"), QString::number(qint64(steps[i]))}), QString());
        // The status is waited for and the cursor is then compared at once, so the commands must
        // have moved the cursor by the time the loop shows the new text.
        QTRY_COMPARE_WITH_TIMEOUT(m_status, status[i], 10000);
        QCOMPARE(currentKey(), keys[nearest[i]]);
    }
    QVERIFY2(ticks.turns() >= 10, qPrintable(QString::number(ticks.turns())));

    m_commands->setFollowing(false);
    QVERIFY(!m_commands->isFollowing());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
    // Switching off empties the label; a distance left standing there would look like a live
    // reading.
    QCOMPARE(m_status, QString());
    QCOMPARE(m_boxes.count(), 0);
}

void TestReceiverCommands::followKeepsTheTunedRecord()
{
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("7200000")}), QString());
    const QList<qint64> keys = openList({{7100000, "AM"}, {7100000, "USB"}, {7200000, "AM"}});
    start(rig.address());
    QSignalSpy followed(m_control.get(), &receiver::Control::followed);
    // True once the latest reading followed has this frequency. The status alone would not do,
    // since one text, such as a distance of 0 Hz, can fit more than one frequency.
    const auto followedTo = [&followed](double hz) {
        return !followed.isEmpty() && followed.last().at(0).value<receiver::Reading>().frequency == hz;
    };
    m_commands->setFollowing(true);
    QTRY_VERIFY_WITH_TIMEOUT(followedTo(7200000), 10000);
    QCOMPARE(currentKey(), keys[2]);
    // Tuned to the second of two records at one frequency: the cursor stays on it.
    QVERIFY(m_list->locate(QStringLiteral("k"), keys[1]));
    m_commands->tuneToCurrent();
    QTRY_VERIFY_WITH_TIMEOUT(followedTo(7100000), 10000);
    QCOMPARE(currentKey(), keys[1]);
    QCOMPARE(m_status, u("ближайшая: 0 Гц"));
    // Coming to that frequency from elsewhere, the cursor goes to the first of them.
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("7199000")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(currentKey(), keys[2], 10000);
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("7100000")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(currentKey(), keys[0], 10000);
    QCOMPARE(m_boxes.count(), 0);
}

void TestReceiverCommands::followAnotherFilter()
{
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("7016000")}), QString());
    const QList<qint64> keys = openList({{7010000, "USB"}, {7015000, "AM"}, {7020000, "USB"}});
    start(rig.address());
    m_commands->setFollowing(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_status, u("ближайшая: −1 кГц"), 10000);
    QCOMPARE(currentKey(), keys[1]);
    // Another filter chosen, as the main window opens its list anew: the receiver has not moved.
    m_condition = u("mode='USB'");
    m_list->setSql(listSql());
    m_list->open();
    m_commands->refollow();
    // No waiting here: refollow() works from the last reading and moves the cursor before it
    // returns. At 7016 kHz the records left are 7010, 6 kHz off, and 7020, 4 kHz off.
    QCOMPARE(currentKey(), keys[2]);
    QCOMPARE(m_status, u("ближайшая: +4 кГц"));
    // A list with no record with a frequency.
    m_condition = u("mode='CW'");
    m_list->setSql(listSql());
    m_list->open();
    m_commands->refollow();
    QCOMPARE(m_status, u("ближайшей нет"));
}

void TestReceiverCommands::followStopsItself()
{
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("7000000")}), QString());
    openList({{7000000, "USB"}});
    start(rig.address());
    QSignalSpy changed(m_commands, &ReceiverCommands::followingChanged);
    m_commands->setFollowing(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_status, u("ближайшая: 0 Гц"), 10000);

    Ticks ticks;
    rig.stop();
    // The first change is the switching on, the second the commands switching themselves off after
    // the receiver has stopped answering.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 20000);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
    QVERIFY(!m_commands->isFollowing());
    QCOMPARE(m_status, QString());
    QCOMPARE(m_boxes.count(), 1);
    QCOMPARE(m_boxes[0].kind, platform::MessageBox::Kind::Error);
    QCOMPARE(m_boxes[0].owner, m_window.get());
    QCOMPARE(m_boxes[0].text,
             u("Слежение за приёмником остановлено — связь потеряна: ") + u(kRefused).arg(rig.port()));
    QVERIFY2(ticks.turns() >= 5, qPrintable(QString::number(ticks.turns())));
    // Said once: nothing more comes of it.
    settle();
    // The read sent by settle() fails too, as the receiver is gone. That failure belongs to
    // another request and must bring neither a second box nor another change.
    QCOMPARE(m_boxes.count(), 1);
    QCOMPARE(changed.count(), 2);
}

void TestReceiverCommands::followANonsenseReading_data()
{
    QTest::addColumn<QString>("tuned");
    QTest::addColumn<QString>("shown");
    QTest::newRow("1e18") << u("1e18") << u("1e+18");
    // The number shown is −2 to the power of 63, the lowest 64-bit integer, written with six
    // digits.
    QTest::newRow("not a number") << u("nan") << u("-9.22337e+18");
}

// A reading no radio has never reaches the label or the cursor: following stops with the words of it, the
// cursor stays where it was.
void TestReceiverCommands::followANonsenseReading()
{
    QFETCH(QString, tuned);
    QFETCH(QString, shown);
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("7000000")}), QString());
    // The second record is there to catch a reading let through: for 1e18 the nearest record would
    // be the one at 14200 kHz, and the cursor would jump to it.
    const QList<qint64> keys = openList({{7000000, "USB"}, {14200000, "USB"}});
    start(rig.address());
    QSignalSpy changed(m_commands, &ReceiverCommands::followingChanged);
    m_commands->setFollowing(true);
    // Following has to work on a sensible frequency first, so that the later checks show a stop
    // and a cursor left in place, not a start that never came about.
    QTRY_COMPARE_WITH_TIMEOUT(m_status, u("ближайшая: 0 Гц"), 10000);
    QCOMPARE(currentKey(), keys[0]);

    QCOMPARE(rig.rigctl({QStringLiteral("F"), tuned}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 20000);
    QVERIFY(!m_commands->isFollowing());
    QCOMPARE(m_status, QString());
    QCOMPARE(currentKey(), keys[0]);
    QCOMPARE(m_boxes.count(), 1);
    QCOMPARE(m_boxes[0].text,
             u("Слежение за приёмником остановлено — связь потеряна: приёмник на %1 сообщает "
               "частоту %2 Гц, которой не бывает: частота бывает от 0 до 3000 ГГц — верны ли "
               "модель и настройки приёмника?")
                 .arg(rig.address(), shown));
}

void TestReceiverCommands::followSlowFilter()
{
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    openList({{7000000, "USB"}, {7100000, "AM"}});
    start(rig.address());
    // A condition that takes seconds for each seek of the nearest record.
    m_condition =
        u("k > (with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000000) "
          "select count(*) from n)");
    QSignalSpy changed(m_commands, &ReceiverCommands::followingChanged);
    m_commands->setFollowing(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.count(), 1, 20000);
    QCOMPARE(m_boxes[0].kind, platform::MessageBox::Kind::Error);
    QCOMPARE(
        m_boxes[0].text,
        u("Слежение за приёмником остановлено. Ближайшая к частоте приёмника запись не найдена за %1 мс: "
          "условие фильтра пропускает слишком мало записей, чтобы следить за приёмником быстро. "
          "Выберите другой фильтр.")
            .arg(ReceiverCommands::kNearestTimeLimit));
    QVERIFY(!m_commands->isFollowing());
    // On and off again: giving up on the search ends following through the same signal as a lost
    // connection does.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
    QCOMPARE(m_status, QString());
    settle();
    QCOMPARE(m_boxes.count(), 1);
}

// Makes a QApplication, which the widgets need, and runs the private slots as tests. The moc file
// has to be included below because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestReceiverCommands)
#include "test_receivercommands.moc"
