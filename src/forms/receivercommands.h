#pragma once

// What the windows do with the receiver: tune it to the main list's current record, take its frequency and
// modulation into the editor's boxes, and follow it with the list's cursor. The talk itself happens on the
// receiver control's thread; here are the answers: the list's record read for a tune, the nearest record
// found for each new frequency, the texts for the boxes, and the one message a failure gives.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QWidget;
struct sqlite3;

namespace data {
class NearestRecord;
class Query;
class Statement;
} // namespace data

namespace receiver {
class Control;
struct Reading;
enum class Request;
} // namespace receiver

class ReceiverCommands : public QObject {
    Q_OBJECT
public:
    // How long finding the nearest record may take before following stops with the filter's fault.
    static constexpr int kNearestTimeLimit = 200; // milliseconds

    // `list` is the main list (its field "k" is the current record's key), `locate` moves the grid's
    // cursor to a key, `condition` gives the chosen filter's condition (empty: none), `status` shows the
    // text beside the position label (empty: nothing to show). Messages belong to `window`.
    ReceiverCommands(receiver::Control* control, data::Query* list, std::function<void(qint64)> locate,
                     std::function<QString()> condition, std::function<void(const QString&)> status,
                     QWidget* window);
    ~ReceiverCommands() override;

    bool isFollowing() const;

    // Reads the receiver and gives `done` the frequency and the modulation as the editor's boxes show
    // them. A failure is told in a message owned by `context` (when a window), and `done` is not called;
    // nor is it once `context` is gone.
    using Taken = std::function<void(const QString& frequency, const QString& mode)>;
    void take(QObject* context, Taken done);

    // The texts of a reading for the editor's boxes: hertz as a stored frequency shows, and the name the
    // pick list `modes` (the log's own spelling, in its order) has for the modulation.
    static QString frequencyText(double hertz);
    static QString modeText(const QString& logMode, const QStringList& modes);

public slots:
    // Tunes the receiver to the list's current record: its receive frequency and modulation.
    void tuneToCurrent();
    // «Следить за приёмником».
    void setFollowing(bool on);
    // Finds the nearest record again for the receiver's last frequency: for a list opened anew (another
    // filter chosen) while following.
    void refollow();

signals:
    // The toggle's state: on a request, and when following stops itself.
    void followingChanged(bool on);
    // While following: the frequency the receiver was read at, in hertz.
    void receiverFrequency(double hz);

private:
    struct Take {
        QPointer<QObject> context;
        Taken done;
    };

    void followed(double frequency);
    void followingSwitched(bool on, const QString& reason);
    void received(const receiver::Reading& reading);
    void failed(receiver::Request request, const QString& message);
    void stopWith(const QString& message);
    void tell(QWidget* owner, const QString& text, bool error);
    data::NearestRecord& nearest();
    std::optional<double> currentFrequency();
    QStringList pickList();
    void forgetStatements();

    receiver::Control* m_control;
    QPointer<data::Query> m_list;
    std::function<void(qint64)> m_locate;
    std::function<QString()> m_condition;
    std::function<void(const QString&)> m_status;
    QWidget* m_window;

    int m_tunes = 0; // tunes asked for and not yet answered
    std::deque<Take> m_takes;
    std::optional<double> m_lastFrequency; // of the last followed reading
    bool m_telling = false;                // a message of ours is on the screen

    // The seeks for the list's condition on its connection, prepared while the list stays as it is.
    std::unique_ptr<data::NearestRecord> m_nearest;
    QString m_nearestCondition;
    sqlite3* m_nearestDb = nullptr;
    std::unique_ptr<data::Statement> m_frequencyOf; // a record's freq_rx by its key
};
