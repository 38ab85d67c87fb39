#pragma once

// One receiver as Hamlib drives it: the rig is made from the settings, opened, tuned and read through
// Hamlib's C API, and closed and freed with the object. Every call blocks until the receiver answers or
// its wait runs out, so the windows use it only through the Worker on a thread of its own.

#include "reading.h"
#include "settings.h"

#include <memory>
#include <optional>

struct s_rig;
struct rig_caps;

namespace receiver {

class Receiver {
public:
    // Throws ReceiverError when the model or the address cannot be used.
    explicit Receiver(const Settings& settings);
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Connects (or opens the port); throws ReceiverError saying why it cannot.
    void open();
    bool isOpen() const { return m_open; }

    // Sets the frequency (hertz) and, when the log's modulation has a Hamlib mode, the mode with the
    // bandwidth the exchange writes for it. Returns Hamlib's name of the mode set, empty when the mode
    // was left as it was.
    QString tune(double frequency, const QString& logMode);

    Reading read();
    // Hamlib's STRENGTH level (dB over S9); nothing when the receiver has none.
    std::optional<double> level();

    // Where the receiver is, for messages: "127.0.0.1:7356", "/dev/ttyUSB0".
    QString where() const;

    // The backend's capabilities as this receiver's own copy, with the lock-mode question asked safely
    // (see receiver.cpp); `caps` first, so that Hamlib's pointer to it is a pointer to the whole.
    struct Capabilities;

private:
    [[noreturn]] void fail(int rc, const QString& doing);
    // Runs the first exchange of a new connection once more on another when the first is dropped.
    template <class F> auto withFirstExchangeRetried(F&& steps) -> decltype(steps());
    QString tuneOnce(double frequency, const QString& logMode);
    Reading readOnce();
    std::optional<double> levelOnce();

    Settings m_settings;
    bool m_network = false;
    bool m_open = false;
    bool m_fresh = false; // the first exchange of a request: a dropped connection then is asked again
    std::unique_ptr<Capabilities> m_caps; // outlives the rig, which points to it
    std::unique_ptr<s_rig, void (*)(s_rig*)> m_rig;
};

} // namespace receiver
