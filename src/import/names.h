#pragma once

// Names of receivers' bookmarks. The log has no name column: a bookmark is named from the record's own
// fields, and a bookmark read back puts its name into the owner column (pr), so the same name comes out
// again on the next export.

#include "format.h"
#include "record.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace exchange {

// The owner (pr) with the first of its call signs after it; without an owner the call sign alone, then
// the place of the transmitter (qth), then the frequency in kilohertz.
QString bookmarkName(const Record& record);

// The text with every character of `forbidden` replaced by `replacement`, and every line break or other
// control character by a blank. `changed` is set when something was replaced.
QString replaceForbidden(const QString& text, QStringView forbidden, QChar replacement, bool* changed);

// The name a bookmark or memory of `format` gets for the record: bookmarkName() with what the format
// cannot carry replaced. Every writer names through here, and so does the duplicate check, which compares
// the name an export would make. `renamed` is set when something was replaced.
QString exportedName(Format format, const Record& record, bool* renamed);

// Gqrx's tag field for the service (sl), and the service read back from a tag field.
QString gqrxTag(const QString& service, bool* renamed);
QString serviceFromGqrxTags(const QString& field);

// Gives each name once: a repeated name gets " (2)", " (3)", ... after it. Each name's next number is
// kept, so a list of one name repeated n times costs n steps, not n squared.
class UniqueNames {
public:
    QString take(const QString& name);

private:
    QSet<QString> m_taken;
    QHash<QString, int> m_next; // the number to try next for a repeated name
};

} // namespace exchange
