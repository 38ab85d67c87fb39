// The window «Приёмник» under real keys and clicks: it opens on the control's settings, lists Hamlib's
// models with NET rigctl first, enables the boxes the chosen model needs, «Проверить» says what the
// receiver is tuned to or what failed while the window goes on taking keys, OK stores the settings in the
// user's file and hands them to the control, Cancel gives the control back its settings.

#include "control.h"
#include "messagebox.h"
#include "models.h"
#include "receiversettings.h"
#include "rigtest.h"
#include "settings.h"
#include "testutil.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using rigtest::BadServer;
using rigtest::Rigctld;
using testutil::u;

// Each test opens the window with open(), works it through the helpers and reads the public
// widgets. What the window would store is seen through edited(), and what it did store through the
// control and the settings file.
class TestReceiverSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnTheControlsSettings();
    void modelChoosesTheBoxes();
    void searchNarrowsTheModels_data();
    void searchNarrowsTheModels();
    void checkReadsTheReceiver();
    void checkSaysWhatFailed();
    void okStores();
    void cancelRestores();
    void badAddressStays();

private:
    receiver::Settings at(const QString& address) const;
    void open(const receiver::Settings& settings);
    void replaceText(QLineEdit* edit, const QString& text);
    void choose(int model);

    QTemporaryDir m_home;
    std::unique_ptr<receiver::Control> m_control;
    std::unique_ptr<ReceiverSettings> m_window;
    QStringList m_boxes;
};

void TestReceiverSettings::initTestCase()
{
    testutil::useRussianLocale();
    QVERIFY(m_home.isValid());
    // Settings are written under the temporary directory, where init() deletes the file and the
    // tests look for it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    // Notes the text and answers OK, so that no message waits for a click. The text is enough
    // here, as the tests do not ask for the kind or owner of a box.
    platform::MessageBox::setHandler([this](const platform::MessageBox::Shown& box) {
        m_boxes << box.text;
        return QMessageBox::Ok;
    });
}

void TestReceiverSettings::init()
{
    // A file left by okStores() would otherwise break the tests that check that nothing was
    // written.
    QFile::remove(m_home.filePath(QStringLiteral("radiolog/radiolog.ini")));
    m_boxes.clear();
}

void TestReceiverSettings::cleanup()
{
    // The window works with a raw pointer to the control, so it has to go first.
    m_window.reset();
    m_control.reset();
}

// The default settings with another address; the model stays the network one.
receiver::Settings TestReceiverSettings::at(const QString& address) const
{
    receiver::Settings s;
    s.address = address;
    return s;
}

void TestReceiverSettings::open(const receiver::Settings& settings)
{
    m_control = std::make_unique<receiver::Control>(settings);
    m_window = std::make_unique<ReceiverSettings>(m_control.get());
    m_window->show();
    // Keys and focus need a window that is really on the screen. A failure here returns from
    // open() only, not from the test that called it.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestReceiverSettings::replaceText(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    // Selects the old text, so that the first key typed replaces it. keyClicks() suits plain ASCII
    // such as addresses and device names; typeInto() is there for the rest.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QCOMPARE(edit->text(), text);
}

// Walks the closed model list with the arrow keys from its top to the model.
void TestReceiverSettings::choose(int model)
{
    QComboBox* box = m_window->modelBox;
    const int index = box->findData(model);
    // findData() gives −1 for a missing model, and 0 is the network entry at the top, so this
    // helper is for the models below it.
    QVERIFY(index > 0);
    box->setFocus();
    // Starting from the top makes the number of presses equal to the index, whatever was chosen
    // before: a model at index 3 takes three presses of Down.
    QTest::keyClick(box, Qt::Key_Home);
    QCOMPARE(box->currentIndex(), 0);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentData().toInt(), model);
}

void TestReceiverSettings::opensOnTheControlsSettings()
{
    receiver::Settings s = at(QStringLiteral("192.168.1.5:4532"));
    s.timeout = 1200;
    open(s);
    QCOMPARE(m_window->windowTitle(), u("Приёмник"));
    QCOMPARE(m_window->modelBox->itemData(0).toInt(), receiver::kNetRigctl);
    QCOMPARE(m_window->modelBox->currentData().toInt(), receiver::kNetRigctl);
    // Named for the programs it reaches.
    QCOMPARE(m_window->modelBox->currentText(), u("Gqrx, SDR++, rigctld (сеть)"));
    QVERIFY(m_window->modelBox->count() > 100); // Hamlib's whole list
    QVERIFY(m_window->modelBox->findData(1) > 0);
    QCOMPARE(m_window->addressEdit->text(), QStringLiteral("192.168.1.5:4532"));
    QCOMPARE(m_window->timeoutBox->value(), 1200);
    // With no speed set, the box offers the model's own one rather than a number.
    QCOMPARE(m_window->speedBox->currentText(), u("своя для модели"));
    QCOMPARE(m_window->checkButton->text(), u("Проверить"));
    QCOMPARE(m_window->resultLabel->text(), QString());
}

void TestReceiverSettings::modelChoosesTheBoxes()
{
    open(receiver::Settings());
    QVERIFY(m_window->addressEdit->isEnabled());
    QVERIFY(!m_window->deviceEdit->isEnabled());
    QVERIFY(!m_window->speedBox->isEnabled());
    choose(3073); // Icom IC-7300, on a serial port
    QCOMPARE(m_window->modelBox->currentData().toInt(), 3073);
    QVERIFY(!m_window->addressEdit->isEnabled());
    QVERIFY(m_window->deviceEdit->isEnabled());
    QVERIFY(m_window->speedBox->isEnabled());
    // The device line takes keys only once it is enabled, so the serial model has to be chosen
    // before this.
    replaceText(m_window->deviceEdit, QStringLiteral("/dev/ttyACM0"));
    m_window->speedBox->setFocus();
    QTest::keyClicks(m_window->speedBox, QStringLiteral("19200"));
    // edited() reads the boxes as they stand, before anything is stored or handed to the control.
    QCOMPARE(m_window->edited().speed, 19200);
    QCOMPARE(m_window->edited().device, QStringLiteral("/dev/ttyACM0"));
    choose(1); // Hamlib's dummy: nothing to reach it by
    QCOMPARE(m_window->modelBox->currentData().toInt(), 1);
    QVERIFY(!m_window->addressEdit->isEnabled());
    QVERIFY(!m_window->deviceEdit->isEnabled());
}

namespace {

// Types into a line key by key, as a user would, Cyrillic and signs included.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // Clears the line before typing, so that the list is narrowed from the whole set and not from
    // what an earlier search left.
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : text) {
        // Qt's codes for Latin letters and digits equal their upper-case characters, so «i» goes
        // out as Key_I. A plus, a space or a Cyrillic letter has no such match here and goes as an
        // unknown key; the line edit takes the text sent along with it.
        const auto key =
            c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, edit, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, edit, key, QString(c), Qt::NoModifier);
    }
    QCOMPARE(edit->text(), text);
}

} // namespace

void TestReceiverSettings::searchNarrowsTheModels_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("first"); // the model chosen once typed
    QTest::newRow("a model") << u("ic-7300") << 3073;
    // The words stand in the other order than in the model's name and differ from it in case; both
    // must be found all the same.
    QTest::newRow("maker and model, any order") << u("7300 icom") << 3073;
    QTest::newRow("the network entry by a program") << u("sdr++") << receiver::kNetRigctl;
    QTest::newRow("the network entry by Hamlib's name") << u("net rigctl") << receiver::kNetRigctl;
}

// Typing in the search line narrows the model list to the models whose names hold every word; the list is
// whole again, with the choice kept, once the line is empty.
void TestReceiverSettings::searchNarrowsTheModels()
{
    QFETCH(QString, typed);
    QFETCH(int, first);
    open(receiver::Settings());
    const int all = m_window->modelBox->count();
    typeInto(m_window->modelSearchEdit, typed);
    QVERIFY(m_window->modelBox->count() >= 1);
    QVERIFY(m_window->modelBox->count() < 10);
    QCOMPARE(m_window->modelBox->currentData().toInt(), first);
    const QStringList words = typed.split(QLatin1Char(' '));
    for (int i = 0; i < m_window->modelBox->count(); ++i) {
        // The shown name and Hamlib's title are searched together. The network entry is shown by
        // the names of programs, which do not contain «net», yet typing «net rigctl» has to find
        // it.
        const QString title = m_window->modelBox->itemText(i) + QLatin1Char(' ') +
                              receiver::model(m_window->modelBox->itemData(i).toInt())->title();
        for (const QString& w : words)
            QVERIFY2(title.contains(w, Qt::CaseInsensitive), qPrintable(title));
    }
    QCOMPARE(m_window->edited().model, first);
    // The boxes follow the model found.
    QCOMPARE(m_window->addressEdit->isEnabled(), first == receiver::kNetRigctl);

    // Nothing found: nothing to keep.
    typeInto(m_window->modelSearchEdit, u("нет такой модели"));
    // With no model left in the box there is nothing to choose, so OK is disabled until the search
    // finds something again.
    QCOMPARE(m_window->modelBox->count(), 0);
    QVERIFY(!m_window->okButton->isEnabled());
    QTest::keyClick(m_window->modelSearchEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window->modelSearchEdit, Qt::Key_Backspace);
    QCOMPARE(m_window->modelBox->count(), all);
    QVERIFY(m_window->okButton->isEnabled());
    QCOMPARE(m_window->modelBox->itemData(0).toInt(), receiver::kNetRigctl);
}

void TestReceiverSettings::checkReadsTheReceiver()
{
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(rig.rigctl({QStringLiteral("F"), QStringLiteral("7100000")}), QString());
    QCOMPARE(rig.rigctl({QStringLiteral("M"), QStringLiteral("LSB"), QStringLiteral("2400")}), QString());
    // Opened on an address other than the receiver's, so an answer can only come from the address
    // typed into the box.
    open(at(QStringLiteral("127.0.0.1:1")));
    replaceText(m_window->addressEdit, rig.address());
    QTest::mouseClick(m_window->checkButton, Qt::LeftButton);
    // 7100000 Hz is shown as kilohertz with three decimals and a no-break space between the
    // thousands, and the passband of 2400 Hz as 2,4 kHz.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->resultLabel->text(),
                              u("Приёмник отвечает: 7\u00a0100,000 кГц, LSB, полоса 2,4 кГц."), 10000);
    QVERIFY(m_window->checkButton->isEnabled());
}

void TestReceiverSettings::checkSaysWhatFailed()
{
    BadServer server(BadServer::Way::Hang);
    open(at(server.address()));
    QTest::mouseClick(m_window->checkButton, Qt::LeftButton);
    // Seen straight after the click, before any answer: the button is disabled meanwhile, so a
    // second check cannot be started over the first.
    QCOMPARE(m_window->resultLabel->text(), u("Проверка…"));
    QVERIFY(!m_window->checkButton->isEnabled());
    // The window takes keys while the receiver's thread waits for the answer.
    m_window->timeoutBox->setFocus();
    QTest::keyClick(m_window->timeoutBox, Qt::Key_Up);
    // One step up from the default. The changed value shows that the key was handled during the
    // check, and the label below shows that it did not end the check.
    QCOMPARE(m_window->timeoutBox->value(), 600);
    QCOMPARE(m_window->resultLabel->text(), u("Проверка…"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->resultLabel->text(),
                              u("Проверка не прошла: нет ответа от %1 — запущена ли программа приёмника и "
                                "включено ли в ней управление по сети?")
                                  .arg(server.address()),
                              20000);
    QVERIFY(m_window->checkButton->isEnabled());
    // The failure is told in the window's own label, with no box to close.
    QVERIFY(m_boxes.isEmpty());
}

void TestReceiverSettings::okStores()
{
    open(receiver::Settings());
    QSignalSpy saved(m_window.get(), &ReceiverSettings::saved);
    replaceText(m_window->addressEdit, QStringLiteral("127.0.0.1:4532"));
    m_window->timeoutBox->setFocus();
    QTest::keyClick(m_window->timeoutBox, Qt::Key_Up);
    // Enter takes the default button.
    QTest::keyClick(m_window->addressEdit, Qt::Key_Return);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(saved.count(), 1);
    // Read back from the file, so the comparisons below hold three copies against each other: what
    // was stored, what the control has and what the signal carried.
    const receiver::Settings stored = receiver::Settings::load();
    QCOMPARE(stored.address, QStringLiteral("127.0.0.1:4532"));
    QCOMPARE(stored.timeout, 600);
    QCOMPARE(stored.model, receiver::kNetRigctl);
    QCOMPARE(m_control->settings(), stored);
    QCOMPARE(saved.at(0).at(0).value<receiver::Settings>(), stored);
}

void TestReceiverSettings::cancelRestores()
{
    Rigctld rig;
    QVERIFY(!QTest::currentTestFailed());
    const receiver::Settings before = at(QStringLiteral("127.0.0.1:7356"));
    open(before);
    replaceText(m_window->addressEdit, rig.address());
    QTest::mouseClick(m_window->checkButton, Qt::LeftButton); // the check uses the boxes' settings
    QTRY_VERIFY_WITH_TIMEOUT(m_window->resultLabel->text().startsWith(u("Приёмник отвечает: ")), 10000);
    // The check has already put the typed address into the control. That is why Cancel has
    // something to undo, and why this is confirmed before the button is clicked.
    QCOMPARE(m_control->settings().address, rig.address());
    QTest::mouseClick(m_window->cancelButton, Qt::LeftButton);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_control->settings(), before);
    // Neither the check nor Cancel may write the file: the settings tried out live in the control
    // alone.
    QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("radiolog/radiolog.ini"))));
    // Shown again, it shows the control's settings, not what was typed.
    m_window->show();
    QCOMPARE(m_window->addressEdit->text(), QStringLiteral("127.0.0.1:7356"));
    QCOMPARE(m_window->resultLabel->text(), QString());
    // Escape has to close the window in the same way as the button, with the control's settings
    // left as they were.
    QTest::keyClick(m_window->addressEdit, Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_control->settings(), before);
}

void TestReceiverSettings::badAddressStays()
{
    open(receiver::Settings());
    // A computer without a port, which does not fit the form the message asks for.
    replaceText(m_window->addressEdit, QStringLiteral("localhost"));
    QTest::mouseClick(m_window->okButton, Qt::LeftButton);
    QCOMPARE(
        m_boxes,
        QStringList{u("Адрес «localhost» не понят: нужен вид «компьютер:порт», например 127.0.0.1:7356.")});
    // The window stays open so that the address can be corrected, and nothing has been written for
    // the refused one.
    QVERIFY(m_window->isVisible());
    QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("radiolog/radiolog.ini"))));
}

QTEST_MAIN(TestReceiverSettings)
#include "test_receiversettings.moc"
