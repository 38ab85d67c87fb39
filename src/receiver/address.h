#pragma once

#include <QString>
#include <optional>

namespace receiver {

// host:port of a receiver program ("127.0.0.1:7356", "[::1]:4532", "sdr.local:4532").
struct Address {
    QString host;
    int port = 0;

    QString text() const; // as the user wrote it, for messages
};

std::optional<Address> parseAddress(const QString& text);

} // namespace receiver
