#pragma once

// Names of receivers' bookmarks. The log has no name column: a bookmark is named from the record's own
// fields, and a bookmark read back puts its name into the owner column (pr), so the same name comes out
// again on the next export.

#include "format.h"
#include "record.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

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

// CHIRP's generic radio keeps names of up to this many characters.
constexpr qsizetype kLongestMemoryName = 999;

// The name a bookmark or memory of `format` gets for the record: bookmarkName() with what the format
// cannot carry replaced; for CHIRP memoryName() in Latin letters (asciiLatin), cut to the radio's length.
// Every writer names through here, and so does the duplicate check, which compares the name an export would
// make. `renamed` is set when something was replaced.
QString exportedName(Format format, const Record& record, bool* renamed);

// Gqrx's tags for the service (sl): its comma-separated parts, each once, a ';' in them replaced. Joined
// by commas they are the bookmark's tag field; serviceFromGqrxTags() reads such a field back.
QStringList gqrxTags(const QString& service, bool* renamed);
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
