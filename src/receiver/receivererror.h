#pragma once

// What went wrong between the program and the receiver, in words a listener can act on: each way a
// receiver can fail (nobody listening, no answer, an answer that is not the protocol, a closed connection,
// an answer too late, a missing or forbidden port) has its own sentence with advice.

#include <QString>
#include <stdexcept>

namespace receiver {

class ReceiverError : public std::runtime_error {
public:
    enum class Kind {
        BadAddress,   // not host:port
        HostNotFound, // the name does not resolve
        Refused,      // nobody listens on the port
        Unreachable,  // the connection cannot be made in time
        NoAnswer,     // connected, but nothing comes back
        Garbage,      // something comes back that is not the protocol
        Closed,       // the other end closes the connection
        Slow,         // the answer comes, but after the wait
        NoDevice,     // the serial or USB device does not exist
        NoPermission, // the device exists but may not be opened
        Refusal,      // the receiver answers, but refuses or cannot do what was asked
        Other,
    };

    ReceiverError(Kind kind, const QString& message);

    Kind kind() const { return m_kind; }
    // A sentence without its first word capitalised, to follow "Проверка не прошла: " and the like.
    const QString& message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

// The advice for a receiver program on a port: Gqrx's 7356, the 4532 of rigctld and SDR++, any other.
QString programAdvice(int port);

} // namespace receiver
