#pragma once

// «Экспорт…» and «Добавить из файла…»: the exchange of logdb export and add, from the window. The file is
// chosen in a file dialog whose name filters are the formats; the work runs on the exchange worker's
// thread with a progress bar and «Отмена», and the summary is the one logdb prints.

#include "format.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

class ExchangeWorker;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

// What the two windows share: the file box with its «Обзор…», the worker, the progress and «Отмена».
class ExchangeDialog : public QDialog {
    Q_OBJECT
public:
    ~ExchangeDialog() override;

    QLineEdit* fileEdit;
    QPushButton* browseButton;
    QLabel* formatLabel;
    QProgressBar* progressBar;
    QLabel* statusLabel;
    QPushButton* cancelButton;

    // Whether work runs on the worker's thread.
    bool isBusy() const;
    // The file and format chosen (empty while none).
    const QString& filePath() const { return m_path; }
    exchange::Format format() const { return m_format; }

protected:
    ExchangeDialog(const QString& logPath, QWidget* parent);
    void reject() override;
    void showEvent(QShowEvent* event) override;

    // Opens the file dialog (non-native, window-modal) with `formats` as its name filters; a file to read
    // has a first filter that takes the format from the file itself, chosen unless another was.
    void browse(const QString& caption, bool saving, const QList<exchange::Format>& formats);
    virtual void fileChosen() = 0;
    // The rows «Файл:» and «Формат:» from `row` on, and the row of `action` beside «Отмена».
    void addFileRows(QGridLayout* grid, int row);
    QHBoxLayout* buttonRow(QPushButton* action);
    virtual void formShow() {}
    // Work begins: the progress bar shows, every control but «Отмена» waits.
    void workStarted(const QString& status, qint64 expectedTotal = 0);
    void workEnded(const QString& status);
    virtual void setControlsEnabled(bool enabled);

    ExchangeWorker* m_worker;
    QString m_logPath;
    QString m_path;
    exchange::Format m_format = exchange::Format::Csv;
    // A file to read: the format its content shows, which a type chosen in the file dialog overrides.
    std::optional<exchange::Format> m_found;
    bool m_formatChosen = false; // a type other than «по содержимому» was chosen in the file dialog

private:
    void showProgress(qint64 done, qint64 total);
    qint64 m_expectedTotal = 0;
    bool m_shownBefore = false;
};

class ExportDialog : public ExchangeDialog {
    Q_OBJECT
public:
    // `logPath`: the log the main window has open; `chosenFilter`: the saved filter its list shows (empty:
    // none), chosen here first.
    ExportDialog(const QString& logPath, const QString& chosenFilter, QWidget* parent = nullptr);

    QComboBox* filterBox;
    QPushButton* exportButton;

protected:
    void fileChosen() override;
    void formShow() override;
    void setControlsEnabled(bool enabled) override;

private:
    void fillFilters(const QStringList& names);
    void startExport();
    QString m_chosenFilter;
    bool m_filtersRead = false;
    bool m_written = false; // the chosen file is written: another export needs another file
};

class AddDialog : public ExchangeDialog {
    Q_OBJECT
public:
    explicit AddDialog(const QString& logPath, QWidget* parent = nullptr);

    QCheckBox* duplicatesBox;
    QTableWidget* recordsTable;
    QLabel* summaryLabel;
    QPushButton* addButton;

signals:
    // The add itself is about to begin (after the dry run, on «Добавить»): the moment for the day's copy
    // of the log, which is made before the first write.
    void aboutToAdd();
    // Records were added to the log: the main window reads its list again.
    void recordsAdded();

protected:
    void fileChosen() override;
    void setControlsEnabled(bool enabled) override;

private:
    void startDryRun();
    void startAdd();
    QString fileName() const;
    qint64 m_toAdd = 0;    // what the last dry run would add; 0 while none is done
    qint64 m_read = 0;     // the records the last dry run read
    bool m_adding = false; // the work under way is the add itself, not its dry run
    bool m_done = false;
};
