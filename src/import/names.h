#pragma once

// Names of receivers' bookmarks. The log has no name column: a bookmark is named from the record's own
// fields, and a bookmark read back puts its name into the owner column (pr), so the same name comes out
// again on the next export.

#include "record.h"

#include <QSet>
#include <QString>

namespace exchange {

// The owner (pr) with the first of its call signs after it; without an owner the call sign alone, then
// the place of the transmitter (qth), then the frequency in kilohertz.
QString bookmarkName(const Record& record);

// A radio memory's name: the bookmark's, but empty where the record has no owner, call sign or place. A
// radio keeps unnamed memories and shows their frequency itself.
QString memoryName(const Record& record);

// The text with every character of `forbidden` replaced by `replacement`, and every line break or other
// control character by a blank. `changed` is set when something was replaced.
QString replaceForbidden(const QString& text, QStringView forbidden, QChar replacement, bool* changed);

// Gives each name once: a repeated name gets " (2)", " (3)", ... after it.
class UniqueNames {
public:
    QString take(const QString& name);

private:
    QSet<QString> m_taken;
};

} // namespace exchange
