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
#include <string>
#include <string_view>
#include <vector>

namespace exchange {

// The text with every character of `forbidden` (ASCII) replaced by `replacement`, and every line break or
// other control character (C0, DEL, C1) by a blank. `changed` is set when something was replaced.
QString replaceForbidden(const QString& text, QStringView forbidden, QChar replacement, bool* changed);

// CHIRP's generic radio keeps names of up to this many characters.
constexpr qsizetype kLongestMemoryName = 999;

// The name a bookmark or memory of `format` gets for the record. A bookmark's name is the owner (pr) with
// the first of its call signs after it; without an owner the call sign alone, then the place of the
// transmitter (qth), then the frequency in kilohertz; what the format cannot carry is replaced. A radio
// memory's (CHIRP's) is the same in Latin letters (asciiLatin), cut to the radio's length, but empty
// where the record has no owner, call sign or place: a radio keeps unnamed memories and shows their
// frequency itself. Every writer names through here, and so does the duplicate check, which compares the name
// an export would make. `renamed` is set when something was replaced.
QString exportedName(Format format, const Record& record, bool* renamed);

// SDR#'s group for the service (sl): XML holds no control character, nor U+FFFE or U+FFFF (replaced in its
// names too); they are blanks.
QString sdrsharpGroup(const QString& service, bool* renamed);

// Gqrx's tags for the service (sl): its comma-separated parts, each once, a ';' in them replaced. Joined
// by commas they are the bookmark's tag field; serviceFromGqrxTags() reads such a field back.
QStringList gqrxTags(const QString& service, bool* renamed);
QString serviceFromGqrxTags(const QString& field);

// Gives each name once: a repeated name gets " (2)", " (3)", ... after it. Each name's next number is
// kept, so a list of one name repeated n times costs n steps, not n squared. Only the names given as they
// came are kept, as 56-bit hashes with their next number in 8 bytes (not the names themselves); a numbered
// name "X (k)" was given exactly when X's next number is above k. The table is split in 256 parts that
// grow one at a time, so growing never holds two copies of it. Two different names of one hash, about
// one chance in 3,000 for five million names, would only number the second needlessly.
class UniqueNames {
public:
    QString take(const QString& name);

private:
    // The name itself when it is given as it came, else the numbered one, made in `storage`.
    std::string_view take(std::string_view utf8, std::string& storage);
    struct Part {
        std::vector<uint64_t> cells; // the hash's low 48 bits, then 16 of the name's state; 0: empty
        size_t used = 0;
    };
    uint64_t* cell(uint64_t hash, bool add);
    bool given(std::string_view name, uint64_t hash);
    int next(uint64_t cell, uint64_t hash) const;
    void setNext(uint64_t& cell, uint64_t hash, int next);
    Part m_parts[256];
    QHash<uint64_t, int> m_bigNext; // the next numbers that do not fit in a cell
};

} // namespace exchange
