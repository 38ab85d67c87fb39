#pragma once

// What the window suites share: a log made in a temporary folder that is the working directory, the
// four real windows, and a stand-in for the user at every message box.

#include "application.h"
#include "combobox.h"
#include "connection.h"
#include "datagrid.h"
#include "dberror.h"
#include "displayoptions.h"
#include "filtereditor.h"
#include "logfile.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "programwindows.h"
#include "query.h"
#include "querymodel.h"
#include "recordeditor.h"
#include "rowstext.h"
#include "schema.h"
#include "sqlite.h"
#include "testutil.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sqlite3.h>

namespace guitest {

using testutil::u;

// A log file built statement by statement on testutil::makeLog: the unit, a few modes and types, and
// what a test adds.
class Log {
public:
    explicit Log(const QString& path, bool withUnitRow = true)
    {
        m_db = testutil::makeLog(path);
        if (withUnitRow)
            exec(u("insert into vars(var_name, str_val) values('freq_in', 'МГц')"));
        exec(u("insert into modes(npp, name) values(1, 'AM'), (2, 'FM'), (3, 'USB')"));
        exec(u("insert into types(npp, name) values(1, 'голос'), (2, 'телеграф'), (3, 'данные')"));
    }

    void exec(const QString& sql) { data::exec(m_db.get(), sql); }

    Log& unit(const QString& unit)
    {
        data::Statement s(m_db.get(), u("update vars set str_val = ?1 where var_name = 'freq_in'"));
        s.bind(1, unit);
        s.step();
        return *this;
    }

    Log& filter(int npp, const QString& name, const QString& condition)
    {
        data::Statement s(m_db.get(), u("insert into usl(npp, name, usl) values(?1, ?2, ?3)"));
        s.bind(1, qint64(npp));
        s.bind(2, name);
        if (condition.isNull())
            s.bindNull(3);
        else
            s.bind(3, condition);
        s.step();
        return *this;
    }

    // One observation; returns its key.
    qint64 observation(double freq, const QString& qth, const QString& pr, const QString& mode = {})
    {
        data::Statement s(m_db.get(), u("insert into log(freq_rx, qth, pr, mode) values(?1, ?2, ?3, ?4)"));
        s.bind(1, freq);
        qth.isNull() ? s.bindNull(2) : s.bind(2, qth);
        pr.isNull() ? s.bindNull(3) : s.bind(3, pr);
        mode.isNull() ? s.bindNull(4) : s.bind(4, mode);
        s.step();
        return sqlite3_last_insert_rowid(m_db.get());
    }

    QString value(const QString& sql)
    {
        data::Statement s(m_db.get(), sql);
        return s.step() ? s.columnText(0) : QString();
    }

    sqlite3* handle() const { return m_db.get(); }

private:
    data::DbHandle m_db;
};

// Answers every message box in place of the user and remembers what each said.
class Boxes {
public:
    Boxes()
    {
        platform::MessageBox::setHandler([this](const platform::MessageBox::Shown& box) {
            shown << box;
            return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
        });
    }
    ~Boxes() { platform::MessageBox::setHandler({}); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;

    QStringList errors() const
    {
        QStringList list;
        for (const auto& b : shown) {
            if (b.kind == platform::MessageBox::Kind::Error)
                list << b.text;
        }
        return list;
    }
    void clear() { shown.clear(); }

    QList<platform::MessageBox::Shown> shown;
    QList<QMessageBox::StandardButton> answers;
    QMessageBox::StandardButton defaultAnswer = QMessageBox::Ok;
};

// Presses keys in the next real message box, as a user at the keyboard would: the keys go to the box's
// window and from there to its focused button. The box runs its own modal loop, which is where the timer
// finds it; until then every box is the real one.
class KeysInNextBox {
public:
    explicit KeysInNextBox(QList<QKeyCombination> keys) : m_keys(std::move(keys))
    {
        platform::MessageBox::setHandler({});
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            m_timer.stop();
            text = box->text();
            caption = box->windowTitle();
            width = box->width();
            for (const QKeyCombination key : m_keys)
                QTest::keyClick(box->windowHandle(), key.key(), key.keyboardModifiers());
        });
        m_timer.start(10);
    }

    QString text; // what the box said; empty while none was shown
    QString caption;
    int width = 0; // the box's width as it was shown

private:
    QList<QKeyCombination> m_keys;
    QTimer m_timer;
};

// A fresh temporary folder made the working directory; log.mdb is made in it by the test.
class Folder {
public:
    Folder() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~Folder() { QDir::setCurrent(m_previous); }
    QString path() const { return m_dir.path(); }
    QString log() const { return m_dir.filePath(u("log.mdb")); }

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

using testutil::useRussianLocale;

// Types text into a widget key by key, as a user would; unlike QTest::keyClicks it takes any
// characters, Cyrillic included.
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        const QString s(c);
        const auto key =
            c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, widget, key, s, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, s, Qt::NoModifier);
    }
}

// Replaces the text of a box by typing, as a user would: select all, delete, type.
inline void typeInto(QWidget* box, const QString& text)
{
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    typeText(box, text);
}

using testutil::modelRows;
using testutil::queryRows;

// The texts the main grid shows, a row per entry, cells joined by '|'.
inline QStringList gridRows(platform::DataGrid* grid)
{
    return modelRows(*grid->model());
}

// The rows a fresh read of the same statement gives.
inline QStringList freshRows(const data::Query& q)
{
    data::Query fresh(q.connection());
    fresh.setSql(q.sql());
    fresh.open();
    return queryRows(fresh);
}

inline QStringList gridTitles(platform::DataGrid* grid)
{
    QStringList titles;
    const QAbstractItemModel* m = grid->model();
    for (int c = 0; c < m->columnCount(); ++c)
        titles << m->headerData(c, Qt::Horizontal).toString();
    return titles;
}

// The fixture of every window suite: the real windows made once, and for each test a fresh temporary
// folder as the working directory with a stand-in for the user at every message box. A suite that sets up
// more declares its own init() or cleanup() and calls these.
class WindowSuite : public QObject {
    Q_OBJECT

protected slots:
    void initTestCase()
    {
        useRussianLocale();
        m_windows = std::make_unique<forms::ProgramWindows>();
    }
    void cleanupTestCase() { m_windows.reset(); }
    void init()
    {
        m_folder = std::make_unique<Folder>();
        m_boxes = std::make_unique<Boxes>();
    }
    void cleanup()
    {
        hideAll();
        m_boxes.reset();
        m_folder.reset();
    }

protected:
    forms::ProgramWindows& windows() { return *m_windows; }
    MainWindow* mainWindow() { return &m_windows->mainWindow(); }
    DisplayOptions* displayOptions() { return &m_windows->displayOptions(); }
    RecordEditor* editor() { return &m_windows->recordEditor(); }
    FilterEditor* filterEditor() { return &m_windows->filterEditor(); }
    // Hides every window (closing the connection) so the next test starts from scratch.
    void hideAll() { m_windows->hideAll(); }

    // Opens `menu` by a click on the main window's menu bar and clicks `item` in it, as a user would.
    void clickMenuItem(QMenu* menu, QAction* item)
    {
        QMenuBar* bar = mainWindow()->mainMenu;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        QTRY_VERIFY(menu->isVisible());
        // The offscreen platform activates every window it shows, the popup too, through its queue. Coming
        // while the menu is open, the activation is ignored; coming after it closed, it would make the closed
        // menu the active window in the middle of the test and leave the main window's shortcuts dead. So it
        // is awaited.
        QTRY_COMPARE(QGuiApplication::focusWindow(), menu->windowHandle());
        QVERIFY(menu->actions().contains(item));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QTRY_VERIFY(!menu->isVisible());
        // Nor does it give the activation back when the menu closes, where a window manager would.
        if (QApplication::activeWindow() == menu)
            QApplication::setActiveWindow(mainWindow());
    }

    std::unique_ptr<forms::ProgramWindows> m_windows;
    std::unique_ptr<Folder> m_folder;
    std::unique_ptr<Boxes> m_boxes;
};

} // namespace guitest
