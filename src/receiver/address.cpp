/*
 * Converts between a receiver's host and port and the text form host:port; the host is kept
 * without brackets, which parseAddress() strips and text() puts back when the host holds a colon.
 */
#include "address.h"

namespace receiver {

QString Address::text() const
{
    const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return h + QLatin1Char(':') + QString::number(port);
}

std::optional<Address> parseAddress(const QString& text)
{
    const QString t = text.trimmed();
    // The last colon splits off the port: "[::1]:4532" gives "[::1]" and 4532. Index 0 means an
    // empty host, -1 no colon.
    const qsizetype colon = t.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = t.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return std::nullopt; // an IPv6 address needs its brackets
    bool ok = false;
    const int port = t.mid(colon + 1).toInt(&ok);
    if (!ok || port < 1 || port > 65535 || host.isEmpty() || host.contains(QLatin1Char(' ')))
        return std::nullopt;
    return Address{host, port};
}

} // namespace receiver
