#pragma once

// «Резервная копия…»: the user names the copy, and the log is copied through the engine's online backup
// as a job of Qt's thread pool, with a progress bar and «Отмена», while the main window goes on.

#include <QDate>
#include <QDialog>
#include <QFutureWatcher>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace data {
class LogBackup;
}

namespace forms {

class BackupDialog : public QDialog {
    Q_OBJECT
public:
    // The whole command for the menu: the file dialog, then the copy in a window of its own that closes
    // itself when done. Nothing happens when the user cancels the file dialog.
    static void run(QWidget* owner, const QString& log);

    // The name offered: log-YYYY-MM-DD.mdb in the log's folder.
    static QString defaultTarget(const QString& log, const QDate& today = QDate::currentDate());
    // The save dialog (not the desktop's own, so it looks and answers the same everywhere); empty when
    // cancelled.
    static QString chooseTarget(QWidget* owner, const QString& log);

    BackupDialog(const QString& log, const QString& target, QWidget* parent = nullptr);
    ~BackupDialog() override;

    // Starts the copy and shows the window. At the end the window closes; a copy made or one that failed
    // is said in a message box, a cancel says nothing.
    void start();

signals:
    // After the box, as the window closes: whether the copy was written.
    void copyEnded(bool written);

protected:
    void reject() override; // Esc and the window's close button cancel like «Отмена»

private:
    // How the copy ended.
    struct Outcome {
        bool written = false;
        bool cancelled = false;
        QString error;
    };
    void ended(const Outcome& outcome);
    void stopWorker();

    QString m_log;
    QString m_target;
    std::unique_ptr<data::LogBackup> m_backup;
    QFutureWatcher<Outcome> m_copy;
    QLabel* m_caption;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
};

} // namespace forms
