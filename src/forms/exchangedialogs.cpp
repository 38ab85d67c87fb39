/*
 * Two dialogs over one base: one exports the records of a filter to a file, the other adds records
 * from a file to the log. The base keeps the chosen path and format, the progress display and an
 * ExchangeWorker that does the reading and writing; results come back as the worker's signals, and
 * each end of a job goes through workEnded(). A chosen file reaches the derived dialog through
 * fileChosen(). Export then waits for its button, while adding first runs a dry run that lists the
 * records and counts what would be added, and only a count above zero enables the real add. The
 * flags m_filtersRead, m_written, m_toAdd and m_done decide which buttons are enabled, so they
 * have to be set before workEnded() or setControlsEnabled() is called.
 */
#include "exchangedialogs.h"

#include "exchangeworker.h"
#include "forms.h"
#include "guard.h"
#include "messagebox.h"
#include "numbers.h"
#include "summarytext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

using platform::connectGuarded;

namespace {

// The formats as the file dialog offers them.
struct FileType {
    exchange::Format format;
    // Shown in the format label and used in the name filter. Several formats share the csv suffix,
    // so the title alone tells their filters apart and has to stay unique.
    const char* title;
    // Without the dot; nameFilter() and the completion of a saved file's name add it.
    const char* suffix;
};

// The first entry is also what fileType() falls back on, so it must not be moved without thought.
const FileType kFileTypes[] = {
    {exchange::Format::Csv, "CSV", "csv"},      {exchange::Format::Xlsx, "Excel", "xlsx"},
    {exchange::Format::Sdrpp, "SDR++", "json"}, {exchange::Format::Sdrsharp, "SDR#", "xml"},
    {exchange::Format::Gqrx, "Gqrx", "csv"},    {exchange::Format::Chirp, "CHIRP", "csv"},
    {exchange::Format::Eibi, "EiBi", "csv"},    {exchange::Format::Adif, "ADIF", "adi"},
};

// The linear search returns a reference into the static table, so the result may be kept. A format
// without an entry gets the CSV one.
const FileType& fileType(exchange::Format format)
{
    for (const FileType& t : kFileTypes) {
        if (t.format == format)
            return t;
    }
    return kFileTypes[0];
}

// «CSV (*.csv)»
QString nameFilter(const FileType& t)
{
    // This text is also a key: browse() builds it again for each format and compares it with the
    // filter selected in the dialog to find the format.
    return QStringLiteral("%1 (*.%2)").arg(QLatin1String(t.title), QLatin1String(t.suffix));
}

// The first type offered for a file to read: its format is taken from what it holds.
QString detectingFilter()
{
    // It equals no format's own filter, so choosing it leaves browse() without a chosen format,
    // and the detected one is used.
    return QStringLiteral("Любой список, формат по содержимому (*.csv *.xlsx *.json *.xml)");
}

QLabel* caption(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

} // namespace

// Only the shared widgets are made here; the derived constructors lay them out.
// setControlsEnabled() is left to them too, because their versions touch buttons that do not exist
// yet at this point.
ExchangeDialog::ExchangeDialog(const QString& logPath, QWidget* parent)
    : QDialog(parent), m_worker(new ExchangeWorker(logPath, this)), m_logPath(logPath)
{
    forms::applyFormFont(this);
    fileEdit = new QLineEdit(this);
    fileEdit->setObjectName(QStringLiteral("fileEdit"));
    fileEdit->setReadOnly(true);
    browseButton = new QPushButton(QStringLiteral("Обзор…"), this);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    formatLabel = new QLabel(this);
    formatLabel->setObjectName(QStringLiteral("formatLabel"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->hide();
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setWordWrap(true);
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // In a QDialog a focused auto-default button takes over Enter. With this off, Enter stays with
    // the derived dialog's default button.
    cancelButton->setAutoDefault(false);

    connectGuarded(cancelButton, &QPushButton::clicked, this, [this] { reject(); });
    connectGuarded(m_worker, &ExchangeWorker::progress, this,
                   [this](qint64 done, qint64 total) { showProgress(done, total); });
    // Connected before the handlers of the derived classes, so it runs before theirs: when
    // AddDialog's own handler for a failure starts, the controls have already been set here.
    connectGuarded(m_worker, &ExchangeWorker::failed, this, [this](const QString& message) {
        workEnded(QString());
        // A type chosen over what the file holds: the message says what it holds.
        const QString note = m_found ? exchange::formatFoundNote(m_format, *m_found) : QString();
        platform::MessageBox::error(this, note.isEmpty() ? message : message + QLatin1Char(' ') + note);
    });
}

// The worker is a child of the dialog and would be deleted anyway, but only in QObject's
// destructor. Deleting it here also takes it off the list of children, so it is not deleted twice.
ExchangeDialog::~ExchangeDialog()
{
    // The job stops and its thread ends while the window is still whole.
    delete m_worker;
}

bool ExchangeDialog::isBusy() const
{
    return m_worker->busy();
}

void ExchangeDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    forms::windowShown(this, event, m_shownBefore, [this] { formShow(); });
}

void ExchangeDialog::reject()
{
    // Escape, the window's close and «Отмена» stop the work first; the window stays to say how it ended.
    if (isBusy()) {
        // This only asks the worker to stop. The controls come back when one of its closing
        // signals calls workEnded(), and it takes another reject() to close the window.
        m_worker->cancel();
        statusLabel->setText(QStringLiteral("Останавливается…"));
        return;
    }
    QDialog::reject();
}

// Returns at once: the dialog is opened without blocking, and the choice arrives later through
// fileSelected. That is why the handler holds copies of `formats` and `saving`. Choosing nothing
// leaves the previous path and format as they were.
void ExchangeDialog::browse(const QString& caption, bool saving, const QList<exchange::Format>& formats)
{
    auto* dialog = new QFileDialog(this, caption);
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog, the same everywhere (and driven by the tests); an export never overwrites a file,
    // so the question whether to replace one would mislead.
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Starts in the folder of the last chosen file or, before there is one, in the folder of the
    // log.
    dialog->setDirectory(m_path.isEmpty() ? QFileInfo(m_logPath).absolutePath()
                                          : QFileInfo(m_path).absolutePath());
    QStringList filters;
    if (!saving)
        filters << detectingFilter();
    for (const exchange::Format f : formats)
        filters << nameFilter(fileType(f));
    dialog->setNameFilters(filters);
    // Reopening for reading keeps an explicit choice of type but returns to detection if the last
    // file's format was detected. An export has no detection, so it always selects the current
    // format.
    dialog->selectNameFilter(saving || m_formatChosen ? nameFilter(fileType(m_format)) : detectingFilter());
    connectGuarded(
        dialog, &QFileDialog::fileSelected, this, [this, dialog, formats, saving](const QString& file) {
            const QString chosenFilter = dialog->selectedNameFilter();
            std::optional<exchange::Format> chosen;
            for (const exchange::Format f : formats) {
                if (nameFilter(fileType(f)) == chosenFilter)
                    chosen = f;
            }
            // A saved file needs a definite format, so an unrecognised filter falls back on the
            // first one offered. `formats` must therefore not be empty when saving.
            if (saving && !chosen)
                chosen = formats.first();
            QString path = file;
            // Only a name without any suffix is completed: with CSV selected, "list" becomes
            // "list.csv", while "list.txt" stays as typed.
            if (saving && QFileInfo(path).suffix().isEmpty())
                path += QLatin1Char('.') + QLatin1String(fileType(*chosen).suffix);
            m_path = path;
            // Detection runs even when a type was chosen by hand, so that the label here and the
            // message after a failure can point out a mismatch. It stays empty for an export,
            // where there is nothing to read yet.
            m_found = saving ? std::nullopt : std::optional(exchange::formatOfFile(path));
            m_formatChosen = chosen.has_value();
            // The detected format is read only when nothing was chosen, which the fallback above
            // rules out for an export.
            m_format = chosen ? *chosen : *m_found;
            fileEdit->setText(QDir::toNativeSeparators(path));
            fileEdit->setCursorPosition(0);
            QString shown = QLatin1String(fileType(m_format).title);
            // Three cases: a detected format is marked as such; a chosen one that differs from the
            // content also names what was found; a chosen one that agrees, or an export, shows the
            // title alone.
            if (!saving && !m_formatChosen)
                shown += QStringLiteral(" (по содержимому файла)");
            else if (m_found && *m_found != m_format)
                shown +=
                    QStringLiteral(" (выбран; по содержимому это %1)").arg(exchange::formatTitle(*m_found));
            formatLabel->setText(shown);
            // Comes last, because the derived dialogs start from m_path and m_format: AddDialog
            // begins its dry run right here.
            fileChosen();
        });
    dialog->open();
}

// Takes two grid rows, `row` and `row + 1`. ExportDialog passes 1 to leave room for the filter
// above; AddDialog passes 0 and puts its check box in row 2.
void ExchangeDialog::addFileRows(QGridLayout* grid, int row)
{
    grid->addWidget(caption(QStringLiteral("Файл:"), this), row, 0);
    grid->addWidget(fileEdit, row, 1);
    grid->addWidget(browseButton, row, 2);
    grid->addWidget(caption(QStringLiteral("Формат:"), this), row + 1, 0);
    grid->addWidget(formatLabel, row + 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);
}

QHBoxLayout* ExchangeDialog::buttonRow(QPushButton* action)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(action);
    buttons->addWidget(cancelButton);
    return buttons;
}

// `expectedTotal` stands in for the total when the worker's progress reports have none.
void ExchangeDialog::workStarted(const QString& status, qint64 expectedTotal)
{
    m_expectedTotal = expectedTotal;
    setControlsEnabled(false);
    statusLabel->setText(status);
    // A range of 0 to 0 makes QProgressBar show a busy indicator, for work whose length is not
    // known.
    progressBar->setRange(0, expectedTotal > 0 ? 1000 : 0);
    progressBar->setValue(0);
    progressBar->show();
    // An earlier job may have left «Закрыть» on the button, and pressing it now stops the work.
    cancelButton->setText(QStringLiteral("Отмена"));
}

// Calls setControlsEnabled(), so the flags it depends on must already have their new values.
void ExchangeDialog::workEnded(const QString& status)
{
    progressBar->hide();
    statusLabel->setText(status);
    setControlsEnabled(true);
}

void ExchangeDialog::setControlsEnabled(bool enabled)
{
    browseButton->setEnabled(enabled);
}

void ExchangeDialog::showProgress(qint64 done, qint64 total)
{
    if (total <= 0)
        total = m_expectedTotal;
    if (total > 0) {
        progressBar->setRange(0, 1000);
        // The bar counts in thousandths because its values are int while the record counts are
        // 64-bit: 300 of 1200 gives 250. The minimum holds the bar at its end if more records are
        // done than the total foretold.
        progressBar->setValue(int(std::min<qint64>(1000, done * 1000 / total)));
        statusLabel->setText(QStringLiteral("Записей: %1 из %2").arg(done).arg(total));
    } else {
        statusLabel->setText(QStringLiteral("Записей: %1").arg(done));
    }
}

// ---------------------------------------------------------------------------------------------------------

ExportDialog::ExportDialog(const QString& logPath, const QString& chosenFilter, QWidget* parent)
    : ExchangeDialog(logPath, parent), m_chosenFilter(chosenFilter)
{
    setObjectName(QStringLiteral("ExportDialog"));
    setWindowTitle(QStringLiteral("Экспорт записей"));
    filterBox = new QComboBox(this);
    filterBox->setObjectName(QStringLiteral("filterBox"));
    exportButton = new QPushButton(QStringLiteral("Экспорт"), this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setDefault(true);
    formatLabel->setText(QLatin1String(fileType(m_format).title));

    auto* grid = new QGridLayout;
    grid->addWidget(caption(QStringLiteral("Фильтр:"), this), 0, 0);
    grid->addWidget(filterBox, 0, 1, 1, 2);
    addFileRows(grid, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(progressBar);
    layout->addWidget(statusLabel);
    layout->addStretch();
    layout->addLayout(buttonRow(exportButton));
    resize(520, 200);
    // No filters have been read and no file is chosen yet, so this leaves only the browse button
    // usable.
    setControlsEnabled(true);

    connectGuarded(browseButton, &QPushButton::clicked, this, [this] {
        browse(QStringLiteral("Экспорт в файл"), true,
               {exchange::Format::Csv, exchange::Format::Xlsx, exchange::Format::Sdrpp,
                exchange::Format::Sdrsharp, exchange::Format::Gqrx, exchange::Format::Chirp,
                exchange::Format::Adif});
    });
    connectGuarded(exportButton, &QPushButton::clicked, this, [this] { startExport(); });
    connectGuarded(m_worker, &ExchangeWorker::filtersRead, this,
                   [this](const QStringList& names) { fillFilters(names); });
    connectGuarded(m_worker, &ExchangeWorker::exported, this, [this](const exchange::WriteReport& report) {
        // Set before workEnded(), so that the export button stays disabled for the file just
        // written; choosing a file again clears it.
        m_written = true;
        workEnded(exchange::exportSummaryText(QFileInfo(m_path).fileName(), m_format, report));
        cancelButton->setText(QStringLiteral("Закрыть"));
    });
    connectGuarded(m_worker, &ExchangeWorker::cancelled, this,
                   [this] { workEnded(QStringLiteral("Экспорт отменён: файл не записан.")); });
}

void ExportDialog::formShow()
{
    // The flag is set only when the names arrive, so after a failed or cancelled reading the next
    // call tries again.
    if (!m_filtersRead && !isBusy()) {
        workStarted(QStringLiteral("Чтение фильтров журнала…"));
        m_worker->readFilters();
    }
}

void ExportDialog::fillFilters(const QStringList& names)
{
    m_filtersRead = true;
    filterBox->clear();
    // startExport() passes on the item's data, not its text, so this entry hands over an empty
    // filter name.
    filterBox->addItem(QStringLiteral("Все записи (без фильтра)"), QString());
    for (const QString& name : names)
        filterBox->addItem(name, name);
    // findData() gives -1 for a filter that is not among the names read; the dialog then falls
    // back on all records.
    int chosen = m_chosenFilter.isEmpty() ? 0 : filterBox->findData(m_chosenFilter);
    if (chosen < 0)
        chosen = 0;
    filterBox->setCurrentIndex(chosen);
    workEnded(QString());
}

void ExportDialog::fileChosen()
{
    // Cleared even if the same path is chosen again, which makes the export button available once
    // more.
    m_written = false;
    statusLabel->clear();
    cancelButton->setText(QStringLiteral("Отмена"));
    setControlsEnabled(true);
    exportButton->setFocus();
}

void ExportDialog::setControlsEnabled(bool enabled)
{
    ExchangeDialog::setControlsEnabled(enabled);
    filterBox->setEnabled(enabled && m_filtersRead);
    // Needs the filter list, a chosen path, and no export already written to it.
    exportButton->setEnabled(enabled && m_filtersRead && !m_path.isEmpty() && !m_written);
}

void ExportDialog::startExport()
{
    if (isBusy() || m_path.isEmpty())
        return;
    workStarted(QStringLiteral("Запись файла…"));
    m_worker->exportRecords(filterBox->currentData().toString(), m_format, m_path);
}

// ---------------------------------------------------------------------------------------------------------

namespace {

// The order and number of these headers must match the cells built in appendRecord(), which are
// placed by position.
QStringList recordColumns()
{
    return {QStringLiteral("Строка"),
            QStringLiteral("Итог"),
            QStringLiteral("Частота приема, Гц"),
            QStringLiteral("Дата наблюдения"),
            QStringLiteral("Модуляция"),
            QStringLiteral("Принадлежность"),
            QStringLiteral("QTH сигнала"),
            QStringLiteral("Служба радиосвязи"),
            QStringLiteral("Описание")};
}

void appendRecord(QTableWidget* table, const ExchangeWorker::Listed& listed)
{
    const exchange::Record& r = listed.record;
    // A file without lines (SDR++'s JSON) numbers its records instead: «№ 3», the third in the file.
    const int row = table->rowCount();
    // The number comes from the rows already in the table, so it runs on across the batches the
    // worker sends. It is right only because startDryRun() empties the table first.
    const QString where = r.line > 0 ? QString::number(r.line) : QStringLiteral("№ %1").arg(row + 1);
    const QStringList cells = {where,
                               listed.duplicate ? QStringLiteral("повтор") : QStringLiteral("добавится"),
                               r.freqRx ? data::numberForDisplay(*r.freqRx) : QString(),
                               r.data,
                               r.mode,
                               r.pr,
                               r.qth,
                               r.sl,
                               r.comment};
    table->insertRow(row);
    for (int c = 0; c < cells.size(); ++c) {
        // A line break in a record becomes a space, so that each record stays on a single line of
        // its row.
        auto* item = new QTableWidgetItem(QString(cells[c]).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(row, c, item);
    }
}

} // namespace

AddDialog::AddDialog(const QString& logPath, QWidget* parent) : ExchangeDialog(logPath, parent)
{
    setObjectName(QStringLiteral("AddDialog"));
    setWindowTitle(QStringLiteral("Добавление записей из файла"));
    // Whether duplicates are added changes the counts, so toggling this box runs the dry run again
    // once a file is chosen.
    duplicatesBox = new QCheckBox(QStringLiteral("Добавить и повторы"), this);
    duplicatesBox->setObjectName(QStringLiteral("duplicatesBox"));
    recordsTable = new QTableWidget(0, int(recordColumns().size()), this);
    recordsTable->setObjectName(QStringLiteral("recordsTable"));
    recordsTable->setHorizontalHeaderLabels(recordColumns());
    recordsTable->verticalHeader()->hide();
    recordsTable->verticalHeader()->setDefaultSectionSize(recordsTable->fontMetrics().height() + 6);
    // At most kListedRecords rows: fitting the columns to them costs little.
    recordsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    recordsTable->horizontalHeader()->setStretchLastSection(true);
    recordsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    recordsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setWordWrap(true);
    addButton = new QPushButton(QStringLiteral("Добавить"), this);
    addButton->setObjectName(QStringLiteral("addButton"));
    addButton->setDefault(true);

    auto* grid = new QGridLayout;
    addFileRows(grid, 0);
    grid->addWidget(duplicatesBox, 2, 1, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(recordsTable, 1);
    layout->addWidget(summaryLabel);
    layout->addWidget(progressBar);
    layout->addWidget(statusLabel);
    layout->addLayout(buttonRow(addButton));
    resize(900, 460);
    setControlsEnabled(true);

    connectGuarded(browseButton, &QPushButton::clicked, this, [this] {
        browse(QStringLiteral("Добавить записи из файла"), false,
               {exchange::Format::Csv, exchange::Format::Xlsx, exchange::Format::Sdrpp,
                exchange::Format::Sdrsharp, exchange::Format::Gqrx, exchange::Format::Chirp,
                exchange::Format::Eibi});
    });
    connectGuarded(duplicatesBox, &QCheckBox::toggled, this, [this] {
        if (!m_path.isEmpty())
            startDryRun();
    });
    connectGuarded(addButton, &QPushButton::clicked, this, [this] { startAdd(); });
    connectGuarded(m_worker, &ExchangeWorker::listed, this,
                   [this](const QList<ExchangeWorker::Listed>& records) {
                       for (const ExchangeWorker::Listed& r : records)
                           appendRecord(recordsTable, r);
                   });
    connectGuarded(m_worker, &ExchangeWorker::added, this,
                   [this](const exchange::AddSummary& s, bool dryRun) {
                       // Both the dry run and the real add end with this signal; `dryRun` tells
                       // them apart.
                       m_adding = false;
                       const QString summary = exchange::addSummaryText(fileName(), m_format, s, dryRun);
                       if (dryRun) {
                           // Taken before workEnded(), which enables the add button only if this
                           // is above zero. A file holding nothing but duplicates leaves it
                           // disabled until the box for them is ticked.
                           m_toAdd = s.added;
                           // Kept as the expected total for the progress of the real add, which
                           // goes through the same file.
                           m_read = s.read;
                           QString text = summary + QStringLiteral(" Журнал пока не изменён.");
                           if (s.read > ExchangeWorker::kListedRecords)
                               text += QStringLiteral(" Показаны первые %1 записей файла.")
                                           .arg(ExchangeWorker::kListedRecords);
                           summaryLabel->setText(text);
                           workEnded(QString());
                           return;
                       }
                       // Set before workEnded(), so that the add button stays disabled and the
                       // same file is not added a second time by another click.
                       m_done = true;
                       summaryLabel->setText(summary);
                       workEnded(QString());
                       cancelButton->setText(QStringLiteral("Закрыть"));
                       // With nothing added there is nothing for a listener to refresh.
                       if (s.added > 0)
                           emit recordsAdded();
                   });
    connectGuarded(m_worker, &ExchangeWorker::cancelled, this, [this] {
        // After a cancelled add the list and m_toAdd still hold, so the button comes back and the
        // add can be started again. A cancelled check has only a partial list, which is cleared
        // below.
        if (m_adding) {
            m_adding = false;
            workEnded(QStringLiteral("Добавление отменено: журнал не изменён."));
            return;
        }
        recordsTable->setRowCount(0);
        summaryLabel->clear();
        workEnded(QStringLiteral("Проверка файла отменена."));
    });
    connectGuarded(m_worker, &ExchangeWorker::failed, this, [this] {
        // A failed check leaves nothing to add, so its rows go. After a failed add the results of
        // the check stay, and the add can be tried again.
        if (!m_adding) {
            recordsTable->setRowCount(0);
            summaryLabel->clear();
            m_toAdd = 0;
        }
        m_adding = false;
    });
}

QString AddDialog::fileName() const
{
    return QFileInfo(m_path).fileName();
}

void AddDialog::fileChosen()
{
    startDryRun();
}

void AddDialog::setControlsEnabled(bool enabled)
{
    ExchangeDialog::setControlsEnabled(enabled);
    duplicatesBox->setEnabled(enabled);
    // During a dry run m_toAdd is zero, so adding becomes possible only after a check has finished
    // and found something.
    addButton->setEnabled(enabled && m_toAdd > 0 && !m_done);
}

void AddDialog::startDryRun()
{
    if (isBusy())
        return;
    // Cleared before the work starts: if the check fails or is cancelled, workEnded() finds zero
    // here and keeps the add button disabled.
    m_toAdd = 0;
    m_read = 0;
    m_done = false;
    recordsTable->setRowCount(0);
    summaryLabel->clear();
    workStarted(QStringLiteral("Проверка файла: что добавится и что уже есть в журнале…"));
    // The third argument makes this a dry run; startAdd() makes the same call with false.
    m_worker->addRecords(m_path, m_format, true, duplicatesBox->isChecked());
}

void AddDialog::startAdd()
{
    if (isBusy() || m_toAdd == 0 || m_done)
        return;
    // Emitted before the worker gets the job, so that directly connected listeners finish their
    // preparations before any record is written.
    emit aboutToAdd();
    // Tells the handlers for cancelling and failing that the add was under way, not the check.
    m_adding = true;
    workStarted(QStringLiteral("Добавление записей…"), m_read);
    // The box cannot have changed since the check without starting a new one, so the add follows
    // the same choice as the counts shown.
    m_worker->addRecords(m_path, m_format, false, duplicatesBox->isChecked());
}
