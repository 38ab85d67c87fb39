/*
 * Asks where a log's backup should go, then makes it on a pool thread while a non-modal window
 * shows the progress. The job's outcome returns through a future watcher to the window's thread,
 * where ended() reports it and closes the window. Both threads share the LogBackup object: the
 * worker runs it and the window cancels it, so it may be freed only after the worker has finished.
 * Cancelling is a request, and the window stays until the job has answered it.
 */
#include "backupdialog.h"

#include "backup.h"
#include "dberror.h"
#include "forms.h"
#include "messagebox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace forms {

// The name holds the day but no time, so a second copy on the same day is offered the same name.
QString BackupDialog::defaultTarget(const QString& log, const QDate& today)
{
    return QFileInfo(log).absoluteDir().filePath(
        QStringLiteral("log-") + today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".mdb"));
}

// Returns an empty string when the user backs out, which run() takes as nothing to do.
QString BackupDialog::chooseTarget(QWidget* owner, const QString& log)
{
    QFileDialog dialog(owner, QStringLiteral("Резервная копия журнала"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The copy never replaces a file: the backup itself says so, with the name, instead of asking.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Журнал (*.mdb)"), QStringLiteral("Все файлы (*)")});
    dialog.setDefaultSuffix(QStringLiteral("mdb"));
    // The folder and the name are set apart, so the dialog opens beside the log with the name
    // already filled in.
    const QString target = defaultTarget(log);
    dialog.setDirectory(QFileInfo(target).absolutePath());
    dialog.selectFile(QFileInfo(target).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// Returns as soon as the copy is started. Throws data::DbError when no log is open; failures of
// the copying itself are shown by ended() instead.
void BackupDialog::run(QWidget* owner, const QString& log)
{
    if (log.isEmpty())
        throw data::DbError(QStringLiteral("Журнал не открыт: копировать нечего."));
    const QString target = chooseTarget(owner, log);
    if (target.isEmpty())
        return;
    // Nobody keeps this pointer: the window deletes itself on closing, and `owner` is its parent.
    auto* dialog = new BackupDialog(log, target, owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->start();
}

BackupDialog::BackupDialog(const QString& log, const QString& target, QWidget* parent)
    : QDialog(parent), m_log(log), m_target(target), m_caption(new QLabel(this)),
      m_progress(new QProgressBar(this)), m_cancel(new QPushButton(QStringLiteral("Отмена"), this))
{
    setObjectName(QStringLiteral("backupDialog"));
    setWindowTitle(QStringLiteral("Резервная копия"));
    // The main window goes on while the copy is made.
    setModal(false);
    applyFormFont(this);
    m_caption->setText(QStringLiteral("Копия журнала %1 записывается в файл\n%2")
                           .arg(QFileInfo(log).fileName(), QDir::toNativeSeparators(target)));
    m_progress->setObjectName(QStringLiteral("backupProgress"));
    // Thousandths of the whole, the same scale the worker reports in start().
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(true);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_caption);
    column->addWidget(m_progress);
    column->addWidget(m_cancel, 0, Qt::AlignRight);
    setMinimumWidth(420);
    connect(m_cancel, &QPushButton::clicked, this, &BackupDialog::reject);
}

// The worker holds a bare pointer to the backup, so it must have ended before the members are
// destroyed.
BackupDialog::~BackupDialog()
{
    stopWorker();
}

void BackupDialog::start()
{
    m_backup = std::make_unique<data::LogBackup>(m_log, m_target);
    // The worker gets the bare pointer, not the dialog; m_backup keeps the object alive until
    // ended() or the destructor has waited for the job.
    data::LogBackup* backup = m_backup.get();
    // The watcher brings the job's progress and end to this thread; the window waits for the job before
    // it goes.
    connect(&m_copy, &QFutureWatcher<Outcome>::progressValueChanged, m_progress, &QProgressBar::setValue);
    connect(&m_copy, &QFutureWatcher<Outcome>::finished, this, [this] { ended(m_copy.result()); });
    // The signals are connected before the future is set, so even a job that ends at once is
    // noticed.
    m_copy.setFuture(QtConcurrent::run([backup](QPromise<Outcome>& promise) {
        promise.setProgressRange(0, 1000);
        int shown = 0;
        Outcome outcome;
        try {
            outcome.cancelled = backup->run([&](qint64 done, qint64 total) {
                // A total not yet known would mean dividing by zero below.
                if (total <= 0)
                    return;
                // Multiplied before dividing, or the integer quotient would stay 0 until the end:
                // 300 of 400 gives 750.
                const int value = int(std::min<qint64>(1000, done * 1000 / total));
                // The copy may start over; the promise's progress only goes up unless its range is set anew.
                if (value < shown)
                    promise.setProgressRange(0, 1000);
                promise.setProgressValue(value);
                shown = value;
            }) == data::LogBackup::Result::Cancelled;
            outcome.written = !outcome.cancelled;
        } catch (const data::DbError& e) {
            // Errors travel as text in the outcome, leaving `written` and `cancelled` as they
            // were, so ended() can show them on the window's thread.
            outcome.error = e.message();
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        }
        // Added after the try block, so success, cancelling and a caught error alike leave the
        // result that ended() reads.
        promise.addResult(outcome);
    }));
    show();
}

// Runs on the window's thread once the job is over. The backup is released first, so that reject()
// no longer takes the job for running. A cancelled copy closes without a message, as the user
// asked for it.
void BackupDialog::ended(const Outcome& outcome)
{
    stopWorker();
    m_backup.reset();
    hide();
    if (outcome.written)
        platform::MessageBox::information(
            parentWidget(), QStringLiteral("Резервная копия журнала %1 записана в "
                                           "файл %2.")
                                .arg(QFileInfo(m_log).fileName(), QDir::toNativeSeparators(m_target)));
    else if (!outcome.cancelled)
        platform::MessageBox::error(parentWidget(),
                                    QStringLiteral("Резервная копия не записана: %1").arg(outcome.error));
    // Sent after a failure or a cancel too, with false, and before close(), which may schedule the
    // window's deletion.
    emit copyEnded(outcome.written);
    close();
}

// Reached from the button, the Escape key and the window's own close button alike. While the job
// runs it only asks for a cancel and leaves the window visible; ended() closes it.
void BackupDialog::reject()
{
    if (m_backup) {
        // The worker ends at its next step and the window closes then, leaving no file.
        m_backup->cancel();
        // One request is enough; the greyed button shows it was taken.
        m_cancel->setEnabled(false);
        return;
    }
    QDialog::reject();
}

// Blocks the calling thread until the worker has returned, so the cancel comes first to keep the
// wait short. From ended() the job is already over and the wait returns at once.
void BackupDialog::stopWorker()
{
    if (m_backup)
        m_backup->cancel();
    m_copy.waitForFinished();
}

} // namespace forms
