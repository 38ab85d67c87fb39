#include "adifmodes.h"

namespace exchange {

namespace {

struct Entry {
    const char* log;
    const char* mode;
    const char* submode;
};

// The log's modulations and the names it may have from a receiver or a peer, by ADIF's enumeration. FM
// of every width is FM to ADIF.
const Entry kModes[] = {
    {"AM", "AM", nullptr},
    {"SAM", "AM", nullptr},
    {"AMS", "AM", nullptr},
    {"FM", "FM", nullptr},
    {"NFM", "FM", nullptr},
    {"WFM", "FM", nullptr},
    {"USB", "SSB", "USB"},
    {"LSB", "SSB", "LSB"},
    {"SSB", "SSB", nullptr},
    {"CW", "CW", nullptr},
    {"CWR", "CW", nullptr},
    {"RTTY", "RTTY", nullptr},
    {"DMR", "DIGITALVOICE", "DMR"},
    {"D-STAR", "DIGITALVOICE", "DSTAR"},
    {"DSTAR", "DIGITALVOICE", "DSTAR"},
    {"C4FM", "DIGITALVOICE", "C4FM"},
    {"SSTV", "SSTV", nullptr},
    {"FAX", "FAX", nullptr},
    {"PSK31", "PSK", "PSK31"},
    {"FT8", "FT8", nullptr},
    {"FT4", "MFSK", "FT4"},
    {"OLIVIA", "OLIVIA", nullptr},
    {"PKT", "PKT", nullptr},
    {"HELL", "HELL", nullptr},
};

} // namespace

AdifMode adifMode(const QString& logMode)
{
    const QString name = logMode.trimmed();
    for (const Entry& e : kModes) {
        if (name.compare(QLatin1String(e.log), Qt::CaseInsensitive) == 0)
            return {QString::fromLatin1(e.mode), e.submode ? QString::fromLatin1(e.submode) : QString()};
    }
    return {};
}

} // namespace exchange
