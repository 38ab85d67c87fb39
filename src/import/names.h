#pragma once

// Names of receivers' bookmarks. The log has no name column: a bookmark is named from the record's own
// fields, and a bookmark read back puts its name into the owner column (pr), so the same name comes out
// again on the next export.

#include "format.h"
#include "record.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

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
// kept, so a list of one name repeated n times costs n steps, not n squared. The names given are kept as
// 64-bit hashes in an open table (8 to 16 bytes a name, not the names themselves): two different names of
// one hash, about one chance in 10^12 for a million names, would only number the second needlessly.
class UniqueNames {
public:
    QString take(const QString& name);

private:
    bool insert(uint64_t hash);    // false when the hash was there already
    std::vector<uint64_t> m_slots; // 0: empty
    size_t m_used = 0;
    QHash<QString, int> m_next; // the number to try next, for the names that repeat
};

} // namespace exchange
