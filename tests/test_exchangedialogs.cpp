// The exchange windows, «Экспорт…» and «Добавить из файла…», on a real log in a temporary folder under the
// offscreen platform: the file dialog driven through its own widgets, buttons clicked, the work on the
// worker's thread watched while the window's event loop goes on.

#include "cancelled.h"
#include "connection.h"
#include "exchangedialogs.h"
#include "exporter.h"
#include "guitest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTableWidget>

using guitest::u;

namespace {

// The file dialog the window opened, driven as a user would: the format picked in its list of types by
// arrow keys, the name typed into its name box and Enter pressed.
void chooseFile(QWidget* window, const QString& nameFilter, const QString& typed)
{
    // The QVERIFY family returns from the function it stands in, so a failure in this helper is
    // recorded while the calling test goes on to its next line.
    QFileDialog* dialog = nullptr;
    // QTRY_VERIFY evaluates its expression again while events are processed, so the search,
    // assignment included, repeats until the dialog exists and is shown.
    QTRY_VERIFY((dialog = window->findChild<QFileDialog*>(u("fileDialog"))) && dialog->isVisible());
    auto* types = dialog->findChild<QComboBox*>(u("fileTypeCombo"));
    QVERIFY(types);
    const int wanted = types->findText(nameFilter);
    QVERIFY2(wanted >= 0, qPrintable(nameFilter));
    // One key press moves the list by one entry: from index 0 to a wanted 2 it takes two presses
    // of Down. The check on `before` ends the loop when a press moves nothing, which would
    // otherwise spin for good.
    while (types->currentIndex() != wanted) {
        const int before = types->currentIndex();
        QTest::keyClick(types, wanted > before ? Qt::Key_Down : Qt::Key_Up);
        QVERIFY(types->currentIndex() != before);
    }
    QCOMPARE(dialog->selectedNameFilter(), nameFilter);
    // The type is picked before the name is entered because Enter accepts both together: "out"
    // typed under «CSV (*.csv)» must come back as out.csv.
    auto* name = dialog->findChild<QLineEdit*>(u("fileNameEdit"));
    QVERIFY(name);
    name->setFocus();
    guitest::typeText(name, typed);
    QTest::keyClick(name, Qt::Key_Return);
    // The dialog has to be gone as a child of the window, not just hidden, or a second call on the
    // same window could find the old one by its object name.
    QTRY_VERIFY(!window->findChild<QFileDialog*>(u("fileDialog")));
}

qint64 count(guitest::Log& log)
{
    // Asks through the test's own log object, not through the window, so the answer doesn't depend
    // on what the window displays.
    return log.value(u("select count(*) from log")).toLongLong();
}

// A CSV of our own table with `records` lines, each a record new to the logs made here.
void writeCsv(const QString& path, int records, const QString& firstLines = {})
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // `firstLines` goes between the header and the generated records, so it must hold whole lines
    // with their own line ends.
    QByteArray text = "freq_rx,pr\r\n" + firstLines.toUtf8();
    // 24 bytes is the longest line at 200000 records: "1199999,station 199999" is 22 characters
    // and the line end 2 more.
    text.reserve(records * 24);
    // Frequencies run up from 1000000, to 1199999 for 200000 records. That stays below the 7100000
    // of the lowest record made in init(), so none of them repeats a record already in the log.
    for (int i = 0; i < records; ++i)
        text += QByteArray::number(1000000 + i) + ",station " + QByteArray::number(i) + "\r\n";
    // The QFile destructor flushes and closes at the return, so the file is complete before a
    // dialog reads it.
    file.write(text);
}

} // namespace

// The tests share no state: init() builds a new folder, log and message box recorder before each
// test or data row, and cleanup() takes them down. Counts such as 3 records or 3 filter entries in
// the tests come from what init() puts in.
class TestExchangeDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testutil::requireLocale("ru_RU.UTF-8");
        guitest::useRussianLocale();
    }
    void init()
    {
        // The folder comes first because the log file is created inside it.
        m_folder = std::make_unique<guitest::Folder>();
        m_boxes = std::make_unique<guitest::Boxes>();
        m_log = std::make_unique<guitest::Log>(m_folder->log());
        m_log->filter(1, u("Все"), QString());
        // Of the three records below, 7100000 and 9500000 pass this filter and 2.4e10 does not,
        // hence the 2 records in the filtered export.
        m_log->filter(2, u("КВ"), u("freq_rx < 30000000"));
        m_log->observation(7100000, u("Москва"), u("RWM"));
        m_log->observation(9500000, u("Тверь"), u("Радио"));
        // 24 GHz is chosen to lie above the 10 GHz limit of the CHIRP format, so that one record
        // is left out there.
        m_log->observation(2.4e10, u("Орбита"), u("Спутник"));
    }
    void cleanup()
    {
        // An error box nobody expected fails the test. A test that provokes one must call
        // m_boxes->clear() before it ends.
        QCOMPARE(m_boxes->errors(), QStringList());
        // The log is released before the folder that holds its file.
        m_log.reset();
        m_boxes.reset();
        m_folder.reset();
    }

    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // for each row.
    void exportWritesTheFileAndTheSummary_data();
    void exportWritesTheFileAndTheSummary();
    void exportCancelledLeavesNoFile();
    void dryRunListsRecordsAndDuplicatesAndAddsNothing();
    void addTakesTheFormatFromTheFile_data();
    void addTakesTheFormatFromTheFile();
    void cancellingAnAddHalfWayAddsNothing();
    void closingTheWindowDuringAnAddAddsNothing();
    void libraryExportCancelledLeavesNoFile();

private:
    // Members are destroyed in reverse order of declaration, so the log goes before its folder
    // here too, as in cleanup().
    std::unique_ptr<guitest::Folder> m_folder;
    std::unique_ptr<guitest::Boxes> m_boxes;
    std::unique_ptr<guitest::Log> m_log;
};

void TestExchangeDialogs::exportWritesTheFileAndTheSummary_data()
{
    QTest::addColumn<QString>("chosenFilter"); // the main window's
    QTest::addColumn<QString>("nameFilter");
    // `typed` goes into the name box, while `written` is the file name expected on the disk; they
    // differ when the dialog adds the suffix.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("firstLines");

    QTest::newRow("csv, the main window's filter, suffix added")
        << u("КВ") << u("CSV (*.csv)") << u("out") << u("out.csv")
        << u("В файл out.csv (формат csv) записано записей: 2.")
        << u("freq_rx,freq_tx,data,qth_rx,mode,qth,sl,pr,type,call,comment,none,on_air,receptions\r\n"
             "7100000,,,,,Москва,,RWM,,,,,,\r\n");
    // All three records are offered: 7100000 and 9500000 are written, and 2.4e10 is reported as
    // out of range instead of failing the export.
    QTest::newRow("chirp, no filter: the one out of its range counted")
        << QString() << u("CHIRP (*.csv)") << u("radio.csv") << u("radio.csv")
        << u("В файл radio.csv (формат chirp) записано записей: 2. Записей с частотой приёма вне диапазона "
             "формата (от 1 Гц до 10 ГГц) не записано: 1. Названий, в которых знаки, недопустимые в формате, "
             "заменены: 1.")
        << u("Location,Name,Frequency,");
}

void TestExchangeDialogs::exportWritesTheFileAndTheSummary()
{
    QFETCH(QString, chosenFilter);
    QFETCH(QString, nameFilter);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, summary);
    QFETCH(QString, firstLines);

    ExportDialog dialog(m_folder->log(), chosenFilter);
    dialog.show();
    // Three entries: the one for no filter and the two filters saved by init(). The list is filled
    // some time after the window is shown, so the test waits for it.
    QTRY_COMPARE(dialog.filterBox->count(), 3);
    QTRY_VERIFY(!dialog.isBusy());
    QCOMPARE(dialog.filterBox->currentText(),
             chosenFilter.isEmpty() ? u("Все записи (без фильтра)") : chosenFilter);
    QVERIFY(!dialog.exportButton->isEnabled()); // no file yet

    QTest::mouseClick(dialog.browseButton, Qt::LeftButton);
    chooseFile(&dialog, nameFilter, typed);
    const QString path = QDir(m_folder->path()).filePath(written);
    QCOMPARE(dialog.fileEdit->text(), QDir::toNativeSeparators(path));
    // section() keeps what stands before " (", so «CHIRP (*.csv)» must be shown as «CHIRP».
    QCOMPARE(dialog.formatLabel->text(), nameFilter.section(u(" ("), 0, 0));
    QVERIFY(!QFile::exists(path)); // chosen, not yet written

    QTest::mouseClick(dialog.exportButton, Qt::LeftButton);
    QTRY_VERIFY(!dialog.isBusy());
    QVERIFY2(dialog.statusLabel->text() == summary, qPrintable(dialog.statusLabel->text()));
    QVERIFY(!dialog.progressBar->isVisible());
    QCOMPARE(dialog.cancelButton->text(), u("Закрыть"));
    QVERIFY(!dialog.exportButton->isEnabled()); // the file is there: no second export over it
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Just the beginning is compared: the header and first record for CSV, the first three column
    // names for CHIRP.
    QVERIFY2(QString::fromUtf8(file.readAll()).startsWith(firstLines), qPrintable(path));
}

void TestExchangeDialogs::exportCancelledLeavesNoFile()
{
    // The query counts i from 1 to 300000, making 300003 records with those of init(), to keep the
    // export running long enough to be cancelled on the way.
    m_log->exec(u("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300000) "
                  "insert into log(freq_rx, pr) select 1000000 + i, 'station ' || i from n"));
    ExportDialog dialog(m_folder->log(), QString());
    dialog.show();
    QTRY_VERIFY(dialog.filterBox->count() == 3 && !dialog.isBusy());
    QTest::mouseClick(dialog.browseButton, Qt::LeftButton);
    chooseFile(&dialog, u("Excel (*.xlsx)"), u("big"));
    QTest::mouseClick(dialog.exportButton, Qt::LeftButton);
    // The progress text shows that the export is under way, so the cancel lands in the middle of
    // the work and not before it.
    QTRY_VERIFY(dialog.statusLabel->text().startsWith(u("Записей: ")));
    QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
    QVERIFY(dialog.isVisible()); // «Отмена» stops the work, not the window
    // The click merely asks for the stop; the message appears once the worker has given up, so it
    // is waited for.
    QTRY_COMPARE(dialog.statusLabel->text(), u("Экспорт отменён: файл не записан."));
    QVERIFY(!QFile::exists(QDir(m_folder->path()).filePath(u("big.xlsx"))));
    // Hidden files are listed as well, so a partial or temporary file under another name would
    // also be found.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u("log.mdb")});
}

void TestExchangeDialogs::addTakesTheFormatFromTheFile_data()
{
    QTest::addColumn<QString>("peerFile");
    QTest::addColumn<QString>("shown");  // the format label
    QTest::addColumn<QString>("format"); // in the summary
    QTest::newRow("Gqrx") << u("gqrx_larsks_bookmarks.csv") << u("Gqrx") << u("gqrx");
    QTest::newRow("CHIRP") << u("chirp_PL_Calling.csv") << u("CHIRP") << u("chirp");
    QTest::newRow("EiBi") << u("eibi_PebbleSDR_eibi.csv") << u("EiBi") << u("eibi");
    QTest::newRow("SDR++") << u("sdrpp_yahngming_frequency_manager_config.json") << u("SDR++") << u("sdrpp");
}

// The file dialog's first type reads the format from the file, as a .csv may be any of three programs'
// lists; another type chosen overrides it, and the refusal then names what the file holds.
void TestExchangeDialogs::addTakesTheFormatFromTheFile()
{
    QFETCH(QString, peerFile);
    QFETCH(QString, shown);
    QFETCH(QString, format);
    // The list is copied into the log's folder, where the bare name typed into the file dialog is
    // looked up.
    QVERIFY(QFile::copy(QStringLiteral(FIXTURES "/peers/") + peerFile,
                        QDir(m_folder->path()).filePath(peerFile)));
    AddDialog dialog(m_folder->log());
    dialog.show();
    QTest::mouseClick(dialog.browseButton, Qt::LeftButton);
    chooseFile(&dialog, u("Любой список, формат по содержимому (*.csv *.xlsx *.json *.xml)"), peerFile);
    // The format is checked without waiting, since it must be known when the file dialog has
    // closed. The summary below comes from the dry run and is waited for.
    QCOMPARE(dialog.formatLabel->text(), shown + u(" (по содержимому файла)"));
    QTRY_VERIFY2(!dialog.summaryLabel->text().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
    QVERIFY2(dialog.summaryLabel->text().contains(u("(файл %1, формат %2").arg(peerFile, format)),
             qPrintable(dialog.summaryLabel->text()));
    QVERIFY(dialog.addButton->isEnabled());
    // Each record of the preview is told apart by where it stands in the file, a file without lines (JSON)
    // by its number; EiBi's times, days and languages are in its description.
    QTableWidget* table = dialog.recordsTable;
    QCOMPARE(table->horizontalHeaderItem(0)->text(), u("Строка"));
    QCOMPARE(table->horizontalHeaderItem(8)->text(), u("Описание"));
    QVERIFY(table->rowCount() > 1);
    // A set drops repeats, so its size equals the row count only if no two rows show the same
    // place.
    QSet<QString> places;
    for (int r = 0; r < table->rowCount(); ++r) {
        places << table->item(r, 0)->text();
        if (format == u("sdrpp"))
            QCOMPARE(table->item(r, 0)->text(), u("№ %1").arg(r + 1));
        if (format == u("eibi"))
            QVERIFY(!table->item(r, 8)->text().isEmpty());
    }
    QCOMPARE(places.size(), table->rowCount());

    // Our own table chosen instead: refused, with what the file holds.
    QTest::mouseClick(dialog.browseButton, Qt::LeftButton);
    chooseFile(&dialog, u("CSV (*.csv)"), peerFile);
    QCOMPARE(dialog.formatLabel->text(), u("CSV (выбран; по содержимому это %1)").arg(shown));
    // The refusal comes from the work started by the choice, not from the choice itself, so the
    // box is waited for.
    QTRY_COMPARE(m_boxes->errors().size(), 1);
    QVERIFY2(m_boxes->errors()[0].endsWith(u(" По содержимому это файл %1, а выбран формат CSV.").arg(shown)),
             qPrintable(m_boxes->errors()[0]));
    QVERIFY(!dialog.addButton->isEnabled());
    QCOMPARE(count(*m_log), 3);
    // The error was expected; left in the list it would fail the check in cleanup().
    m_boxes->clear();
}

void TestExchangeDialogs::dryRunListsRecordsAndDuplicatesAndAddsNothing()
{
    const QString in = QDir(m_folder->path()).filePath(u("in.csv"));
    {
        // The inner block closes the file, and so flushes it, before the dialog reads it.
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The second record repeats the first one of init() in frequency, name and place (7100000,
        // RWM, Москва); the other two are new.
        file.write(u("freq_rx,pr,qth\r\n14200000,Маяк,Казань\r\n7100000,RWM,Москва\r\n3500000,Клуб,Омск\r\n")
                       .toUtf8());
    }
    AddDialog dialog(m_folder->log());
    QSignalSpy addedSpy(&dialog, &AddDialog::recordsAdded);
    QSignalSpy aboutToAddSpy(&dialog, &AddDialog::aboutToAdd);
    // -1 stays if the signal never comes, which no real count could be mistaken for.
    qint64 recordsWhenTold = -1;
    // The lambda runs inside the emit, so it counts the records as they are at that very moment.
    connect(&dialog, &AddDialog::aboutToAdd, [&] { recordsWhenTold = count(*m_log); });
    dialog.show();
    QVERIFY(!dialog.addButton->isEnabled());
    QTest::mouseClick(dialog.browseButton, Qt::LeftButton);
    chooseFile(&dialog, u("CSV (*.csv)"), u("in.csv"));
    QCOMPARE(dialog.formatLabel->text(), u("CSV"));

    // Joins the first seven cells of each row with «|», so an empty cell shows as two bars side by
    // side.
    const auto rows = [&] {
        QStringList list;
        for (int r = 0; r < dialog.recordsTable->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 7; ++c)
                cells << dialog.recordsTable->item(r, c)->text();
            list << cells.join(QLatin1Char('|'));
        }
        return list;
    };
    QTRY_VERIFY(!dialog.summaryLabel->text().isEmpty());
    QCOMPARE(dialog.summaryLabel->text(),
             u("Добавилось бы записей: 2 из 3 (файл in.csv, формат csv), пропущено как "
               "повторы: 1. Журнал пока не изменён."));
    // The first cell is the line in the file with the header counted, so the first record stands
    // at 2.
    QCOMPARE(rows(), (QStringList{u("2|добавится|14200000|||Маяк|Казань"), u("3|повтор|7100000|||RWM|Москва"),
                                  u("4|добавится|3500000|||Клуб|Омск")}));
    QCOMPARE(count(*m_log), 3);
    QVERIFY(dialog.addButton->isEnabled());

    // With the duplicates taken too the dry run is made again.
    QTest::mouseClick(dialog.duplicatesBox, Qt::LeftButton, {},
                      QPoint(6, dialog.duplicatesBox->height() / 2));
    // The new text itself is waited for, as a check for any text could pass on the summary of the
    // dry run before.
    QTRY_VERIFY2(dialog.summaryLabel->text().startsWith(u("Добавилось бы записей: 3 из 3")),
                 qPrintable(dialog.summaryLabel->text() + dialog.statusLabel->text()));
    QCOMPARE(rows().filter(u("|добавится|")).size(), 3);
    QTest::mouseClick(dialog.duplicatesBox, Qt::LeftButton, {},
                      QPoint(6, dialog.duplicatesBox->height() / 2));
    QTRY_VERIFY(dialog.summaryLabel->text().startsWith(u("Добавилось бы записей: 2 из 3")));
    QCOMPARE(count(*m_log), 3);
    QCOMPARE(addedSpy.count(), 0);
    QCOMPARE(aboutToAddSpy.count(), 0); // dry runs write nothing

    QTest::mouseClick(dialog.addButton, Qt::LeftButton);
    // No wait here: aboutToAdd must have been emitted by the time the click returns, while
    // recordsAdded is checked after the final summary.
    QCOMPARE(aboutToAddSpy.count(), 1);
    QCOMPARE(recordsWhenTold, 3); // told before the add writes
    QTRY_COMPARE(dialog.summaryLabel->text(),
                 u("Добавлено записей: 2 из 3 (файл in.csv, формат csv), пропущено как повторы: 1."));
    QCOMPARE(addedSpy.count(), 1);
    QCOMPARE(count(*m_log), 5);
    // Ordered by k, the new records follow the old ones in the order of the file, and RWM stands
    // there once.
    QCOMPARE(m_log->value(u("select group_concat(pr, ',') from (select pr from log order by k)")),
             u("RWM,Радио,Спутник,Маяк,Клуб"));
    QVERIFY(!dialog.addButton->isEnabled()); // added once
    QCOMPARE(dialog.cancelButton->text(), u("Закрыть"));
}

void TestExchangeDialogs::cancellingAnAddHalfWayAddsNothing()
{
    const QString in = QDir(m_folder->path()).filePath(u("big.csv"));
    writeCsv(in, 200000);
    AddDialog dialog(m_folder->log());
    QSignalSpy addedSpy(&dialog, &AddDialog::recordsAdded);
    dialog.show();

    // A timer of the window's thread goes on ticking while the worker works.
    int ticksWhileBusy = 0;
    // The timer can fire only while this thread's event loop runs, so ticks counted during the
    // work show that the window was not blocked.
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ticksWhileBusy += dialog.isBusy() ? 1 : 0; });
    ticker.start(5);

    QTest::mouseClick(dialog.browseButton, Qt::LeftButton);
    chooseFile(&dialog, u("CSV (*.csv)"), u("big.csv"));
    QVERIFY(dialog.isBusy());
    QVERIFY(dialog.progressBar->isVisible());
    // The limit is given in milliseconds, two minutes here, because 200000 records may outlast the
    // default wait.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 120000);
    QCOMPARE(
        dialog.summaryLabel->text(),
        u("Добавилось бы записей: 200000 из 200000 (файл big.csv, формат csv), пропущено как повторы: 0. "
          "Журнал пока не изменён. Показаны первые 1000 записей файла."));
    // The preview stops at 1000 rows, though the dry run has counted all 200000 records.
    QCOMPARE(dialog.recordsTable->rowCount(), 1000);
    QVERIFY2(ticksWhileBusy >= 5, qPrintable(QString::number(ticksWhileBusy)));

    // Counted afresh, so that the ticks of the dry run can't stand in for those of the add.
    ticksWhileBusy = 0;
    QTest::mouseClick(dialog.addButton, Qt::LeftButton);
    QVERIFY(dialog.isBusy());
    QVERIFY(!dialog.browseButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(dialog.progressBar->value() > 0, 60000); // the first progress
    // Progress is told in steps of 50000 records, and the text is read right after the first step,
    // before a second one can be handled.
    QCOMPARE(dialog.statusLabel->text(), u("Записей: 50000 из 200000"));
    QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.statusLabel->text(), u("Добавление отменено: журнал не изменён."),
                              60000);
    QVERIFY(dialog.isVisible());
    QVERIFY(ticksWhileBusy >= 1);
    // At least 50000 records had been gone through by the cancel, yet the log holds the 3 of
    // init(): an add takes effect whole or not at all.
    QCOMPARE(count(*m_log), 3);
    QCOMPARE(addedSpy.count(), 0);
    QVERIFY(dialog.addButton->isEnabled()); // it may be tried again
}

void TestExchangeDialogs::closingTheWindowDuringAnAddAddsNothing()
{
    writeCsv(QDir(m_folder->path()).filePath(u("big.csv")), 200000);
    // Held by pointer so that the test can destroy the window while the add is running.
    auto dialog = std::make_unique<AddDialog>(m_folder->log());
    dialog->show();
    QTest::mouseClick(dialog->browseButton, Qt::LeftButton);
    chooseFile(dialog.get(), u("CSV (*.csv)"), u("big.csv"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBusy(), 120000);
    QTest::mouseClick(dialog->addButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->progressBar->value() > 0, 60000);
    // Escape stops the work first and leaves the window open; the window then goes while the add runs.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    // Nothing waits between Escape and this, so the worker may still be busy when the window is
    // destroyed. The count follows at once, so by then no part of the add may be visible in the
    // log.
    dialog.reset();
    QCOMPARE(count(*m_log), 3);
}

void TestExchangeDialogs::libraryExportCancelledLeavesNoFile()
{
    // 2000 records and the 3 of init() make the 2003 expected below.
    m_log->exec(u("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                  "insert into log(freq_rx, pr) select 1000000 + i, 'station ' || i from n"));
    data::Connection log;
    // The library is called directly on this thread with an open connection of its own; no window
    // or worker takes part.
    log.setConnectionString(data::connectionStringFor(m_folder->log()));
    log.open();
    for (const exchange::Format format :
         {exchange::Format::Csv, exchange::Format::Xlsx, exchange::Format::Sdrpp}) {
        // The name has no suffix on purpose for all three formats: the format comes from the
        // argument, and the file must appear at exactly this path.
        const QString path = QDir(m_folder->path()).filePath(u("out"));
        int asked = 0;
        exchange::ExportOptions options;
        // Answers no to the first two questions and yes from the third on, so the export is
        // stopped after it has begun asking.
        options.cancelRequested = [&] { return ++asked > 2; };
        QVERIFY_THROWS_EXCEPTION(exchange::Cancelled,
                                 exchange::exportList(log, QString(), format, path, options));
        // Shows that the exception came after the third question, not from a failure before it.
        QVERIFY(asked > 2);
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u("log.mdb")});
        // Not stopped, the same export writes its file.
        options.cancelRequested = [] { return false; };
        qint64 progressed = 0;
        options.progress = [&](qint64 written) { progressed = written; };
        QCOMPARE(exchange::exportList(log, QString(), format, path, options).records, 2003);
        // Proves that the file was written and also clears the folder, since the next format's
        // check expects log.mdb alone.
        QVERIFY(QFile::remove(path));
        QCOMPARE(progressed, 0); // under 50,000 records: no progress to tell
    }
}

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestExchangeDialogs)
#include "test_exchangedialogs.moc"
