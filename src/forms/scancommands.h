#pragma once

// What the windows do with receptions and the scan: a reception of the current record taken with the
// receiver's frequency, modulation and level («Отметить приём»), and the scan of the main list («Сканировать
// список»), which moves the grid's cursor with the receiver and takes a reception at each stop. The waiting
// is the receiver control's thread's; here are the answers.

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>

class QEvent;
class QWidget;

namespace data {
class Query;
}

namespace receiver {
class Control;
struct Reading;
struct ScanSettings;
} // namespace receiver

class ScanCommands : public QObject {
    Q_OBJECT
public:
    // `list` is the main list, `locate` moves its cursor to a key, `condition` gives the chosen filter's
    // condition, `status` the text beside the position label. Messages belong to `window`.
    ScanCommands(receiver::Control* control, data::Query* list, std::function<void(qint64)> locate,
                 std::function<QString()> condition, std::function<void(const QString&)> status,
                 QWidget* window);
    ~ScanCommands() override;

    bool isScanning() const;

    // Reads the receiver and records a reception of record `key`; `done` is called once it is written
    // (not when `context` is gone or the reading failed, which a message owned by `context` says).
    void markReception(qint64 key, QObject* context, std::function<void()> done = {});

    // The keys of the current list the scan steps through, in frequency order, locked-out ones left out.
    static QString scanListSql(const QString& condition, bool withLockout);

    // Any key pressed in `grid` while the scan runs stops it.
    void watchKeys(QWidget* grid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    // A reception of the list's current record.
    void markCurrent();
    // Starts the scan, or stops it when it runs.
    void toggleScan();
    // A key in the grid: the scan stops, said beside the position label.
    void stopByKey();

signals:
    void scanningChanged(bool on);
    // A reception was written (the tooltip and the editor's list read anew).
    void receptionAdded(qint64 key);

private:
    struct Mark {
        qint64 key;
        QPointer<QObject> context;
        std::function<void()> done;
    };

    void startScan();
    void measured(const receiver::Reading& reading);
    void held(qint64 key, const receiver::Reading& reading);
    void scanSwitched(bool on, const QString& reason);
    void record(qint64 key, const receiver::Reading& reading);
    void tell(QWidget* owner, const QString& text, bool error);

    receiver::Control* m_control;
    QPointer<data::Query> m_list;
    std::function<void(qint64)> m_locate;
    std::function<QString()> m_condition;
    std::function<void(const QString&)> m_status;
    QWidget* m_window;
    std::deque<Mark> m_marks;
    bool m_telling = false;
};
