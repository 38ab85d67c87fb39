// How fast the main window shows a big log: from show() to the first rows painted, switching filters,
// and painting while scrolling through the whole list. Each figure stands beside the engine's floor for
// the same statement (a bare prepare/step loop reading the same columns).
//
//   bench_window [rows]      (default 1000000; the log is made once in /tmp and reused)

#include "Unit1.h"
#include "application.h"
#include "benchutil.h"
#include "combobox.h"
#include "datagrid.h"
#include "logtool.h"
#include "messagebox.h"
#include "query.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

using bench::median;

namespace {

// The bare loop, on a connection of its own as the window opens one on every show.
double floorSeconds(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const double ms = bench::floorMilliseconds(db, sql.toUtf8().constData());
    sqlite3_close(db);
    return ms / 1e3;
}

// Waits until the grid has painted its rows.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* w) : m_widget(w) { w->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == m_widget && e->type() == QEvent::Paint)
            painted = true;
        return false;
    }

private:
    QWidget* m_widget;
};

double untilPainted(platform::DataGrid* grid, const std::function<void()>& action)
{
    PaintWatch watch(grid->viewport());
    QElapsedTimer t;
    t.start();
    action();
    grid->viewport()->update();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;

    const QString dir = QDir::tempPath() + QStringLiteral("/radiolog-bench-window-%1").arg(rows);
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/log.mdb");
    if (!QFile::exists(path)) {
        std::printf("making a log of %lld observations in %s\n", rows, qPrintable(dir));
        logtool::generateLog(path, rows);
    }
    // Two filters to switch between: a frequency band (a range of the index) and a condition on another
    // column.
    {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_exec(db,
                     "DELETE FROM usl;"
                     "INSERT INTO usl(npp, name, usl) VALUES (1, 'Все', NULL),"
                     " (2, '2 метра', 'freq_rx between 144000000 and 146000000'),"
                     " (3, 'FM', 'mode=''FM''')",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    QDir::setCurrent(dir);
    platform::MessageBox::setHandler([](const platform::MessageBox::Shown& box) {
        std::printf("box: %s\n", qPrintable(box.text));
        return QMessageBox::Ok;
    });

    const QString all =
        QStringLiteral("select k,(freq_rx/1000000) as fr, qth, pr from log  order by freq_rx ");
    const QString band =
        QStringLiteral("select k,(freq_rx/1000000) as fr, qth, pr from log where freq_rx between "
                       "144000000 and 146000000 order by freq_rx ");
    const QString fm = QStringLiteral(
        "select k,(freq_rx/1000000) as fr, qth, pr from log where mode='FM' order by freq_rx ");

    forms::createWindows();
    std::vector<double> show, floorAll, toBand, floorBand, toFm, floorFm, back;
    for (int run = 0; run < 5; ++run) {
        floorAll.push_back(floorSeconds(path, all));
        show.push_back(untilPainted(Main->DBGrid1, [] { Main->show(); }));
        if (Main->ADOQuery1->recordCount() != rows) {
            std::printf("unexpected row count %d\n", Main->ADOQuery1->recordCount());
            return 1;
        }
        floorBand.push_back(floorSeconds(path, band));
        Main->ComboBox1->setFocus();
        toBand.push_back(untilPainted(Main->DBGrid1, [] { QTest::keyClick(Main->ComboBox1, Qt::Key_Down); }));
        floorFm.push_back(floorSeconds(path, fm));
        toFm.push_back(untilPainted(Main->DBGrid1, [] { QTest::keyClick(Main->ComboBox1, Qt::Key_Down); }));
        back.push_back(untilPainted(Main->DBGrid1, [] {
            QTest::keyClick(Main->ComboBox1, Qt::Key_Up);
            QTest::keyClick(Main->ComboBox1, Qt::Key_Up);
        }));
        Main->hide();
    }
    auto line = [](const char* what, double t, double floor) {
        std::printf("%-44s %8.3f s   floor %8.3f s   ratio %5.2f\n", what, t, floor, t / floor);
    };
    std::printf("rows: %lld\n", rows);
    line("show -> first rows painted (all)", median(show), median(floorAll));
    line("switch to '2 метра' (index range)", median(toBand), median(floorBand));
    line("switch to 'FM' (condition on another column)", median(toFm), median(floorFm));
    line("back to 'Все' (via '2 метра': two switches)", median(back), median(floorBand) + median(floorAll));

    // Scrolling: a page at a time through the whole list, and jumps, painting each time.
    Main->show();
    platform::DataGrid* grid = Main->DBGrid1;
    QScrollBar* bar = grid->verticalScrollBar();
    const int pages = 2000;
    std::vector<double> frames;
    frames.reserve(pages);
    QElapsedTimer total;
    total.start();
    for (int i = 0; i <= pages; ++i) {
        QElapsedTimer t;
        t.start();
        bar->setValue(int(qint64(bar->maximum()) * i / pages));
        // grab() renders the rows in view now, as a paint on screen would.
        const QPixmap frame = grid->viewport()->grab();
        Q_UNUSED(frame);
        frames.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("scroll: %d jumps over %d rows, %.3f s in all, paint per jump median %.2f ms, max %.2f ms\n",
                pages, Main->ADOQuery1->recordCount(), total.nsecsElapsed() / 1e9, median(frames),
                *std::max_element(frames.begin(), frames.end()));
    std::printf("result set memory: %.1f bytes per row\n",
                double(Main->ADOQuery1->memoryUsage()) / std::max(1, Main->ADOQuery1->recordCount()));
    forms::destroyWindows();
    return 0;
}
