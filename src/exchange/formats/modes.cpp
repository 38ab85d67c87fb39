#include "modes.h"

#include <optional>
#include <span>

namespace exchange {

namespace {

struct Mode {
    const char* log;
    int sdrpp;
    const char* sdrsharp;
    const char* gqrx;  // nullptr: none
    const char* chirp; // nullptr: none
    int bandwidth;
    const char* hamlib; // Hamlib's name of the mode (rig_strrmode), what a receiver is tuned to
};

// The first row for a program's value is the one read back.
const Mode kModes[] = {
    {"AM", 2, "AM", "AM", "AM", 10000, "AM"},         {"NFM", 0, "NFM", "Narrow FM", "NFM", 12500, "FM"},
    {"FM", 0, "NFM", "Narrow FM", "FM", 12500, "FM"}, {"WFM", 1, "WFM", "WFM (stereo)", "WFM", 200000, "WFM"},
    {"USB", 4, "USB", "USB", "USB", 2800, "USB"},     {"LSB", 6, "LSB", "LSB", "LSB", 2800, "LSB"},
    {"CW", 5, "CW", "CW-U", "CW", 500, "CW"},         {"DSB", 3, "DSB", nullptr, nullptr, 6000, "DSB"},
};

constexpr int kSdrppRaw = 7;
const char* const kSdrsharpRaw = "RAW";
const char* const kGqrxOff = "Demod Off";
const char* const kChirpAuto = "Auto";

// What other programs' older or finer names stand for.
struct Alias {
    const char* theirs;
    const char* log; // nullptr: no modulation
};

const Alias kSdrsharpAliases[] = {{"FM", "NFM"}, {"CWL", "CW"}, {"CWU", "CW"}, {"RAW", nullptr}};
const Alias kGqrxAliases[] = {{"AM-Sync", "AM"},     {"CW-L", "CW"},       {"WFM (mono)", "WFM"},
                              {"WFM (oirt)", "WFM"}, {"Raw I/Q", nullptr}, {"Demod Off", nullptr}};
// Digital voices CHIRP names its own way; other names of its list are kept as they are.
const Alias kChirpAliases[] = {
    {"NAM", "AM"}, {"DV", "D-STAR"}, {"P25", "APCO-25"}, {"DN", "C4FM"}, {"Auto", nullptr}};
// The rest of CHIRP's list, kept by the same names both ways.
const char* const kChirpOwn[] = {"DMR", "NXDN", "RTTY", "RTTYR", "DIG", "PKT",
                                 "NCW", "NCWR", "CWR",  "FSK",   "FSKR"};
// Hamlib's finer variants of the modes above; its data and raw modes have no log name. Then Gqrx's own
// names of its remote control, which Hamlib cannot parse and the receiver reads as they come.
const Alias kHamlibAliases[] = {
    {"AMS", "AM"},     {"SAM", "AM"},          {"SAL", "AM"},      {"SAH", "AM"},
    {"FMN", "NFM"},    {"PKTFM", "NFM"},       {"CWR", "CW"},      {"PKTUSB", "USB"},
    {"PKTLSB", "LSB"}, {"ECSSUSB", "USB"},     {"ECSSLSB", "LSB"}, {"PKTAM", "AM"},
    {"WFM_ST", "WFM"}, {"WFM_ST_OIRT", "WFM"}, {"CWL", "CW"},      {"CWU", "CW"}};

bool same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

const Mode* byLog(const QString& logMode)
{
    for (const Mode& m : kModes) {
        if (same(logMode, m.log))
            return &m;
    }
    return nullptr;
}

const char* chirpName(const QString& logMode)
{
    if (const Mode* m = byLog(logMode); m && m->chirp)
        return m->chirp;
    for (const Alias& a : kChirpAliases) {
        if (a.log && same(logMode, a.log))
            return a.theirs;
    }
    for (const char* own : kChirpOwn) {
        if (same(logMode, own))
            return own;
    }
    return kChirpAuto;
}

// The log's name for a program's value: an alias, then the first mode row whose column matches.
template <typename Column>
std::optional<QString> lookUp(const QString& theirs, std::span<const Alias> aliases, Column column)
{
    for (const Alias& a : aliases) {
        if (same(theirs, a.theirs))
            return a.log ? QString::fromLatin1(a.log) : QString();
    }
    for (const Mode& m : kModes) {
        const char* value = column(m);
        if (value && same(theirs, value))
            return QString::fromLatin1(m.log);
    }
    return std::nullopt;
}

} // namespace

int sdrppMode(const QString& logMode)
{
    const Mode* m = byLog(logMode);
    return m ? m->sdrpp : kSdrppRaw;
}

QString modeFromSdrpp(int mode)
{
    for (const Mode& m : kModes) {
        if (m.sdrpp == mode)
            return QString::fromLatin1(m.log);
    }
    return {};
}

QString sdrsharpMode(const QString& logMode)
{
    const Mode* m = byLog(logMode);
    return QString::fromLatin1(m ? m->sdrsharp : kSdrsharpRaw);
}

QString modeFromSdrsharp(const QString& detector)
{
    return lookUp(detector.trimmed(), kSdrsharpAliases, [](const Mode& m) { return m.sdrsharp; })
        .value_or(QString());
}

QString gqrxMode(const QString& logMode)
{
    const Mode* m = byLog(logMode);
    return QString::fromLatin1(m && m->gqrx ? m->gqrx : kGqrxOff);
}

QString modeFromGqrx(const QString& modulation)
{
    return lookUp(modulation.trimmed(), kGqrxAliases, [](const Mode& m) { return m.gqrx; })
        .value_or(QString());
}

QString chirpMode(const QString& logMode)
{
    return QString::fromLatin1(chirpName(logMode));
}

QString modeFromChirp(const QString& mode)
{
    const QString m = mode.trimmed();
    return lookUp(m, kChirpAliases, [](const Mode& row) { return row.chirp; }).value_or(m);
}

QString hamlibMode(const QString& logMode)
{
    const Mode* m = byLog(logMode.trimmed());
    return m ? QString::fromLatin1(m->hamlib) : QString();
}

QString modeFromHamlib(const QString& mode)
{
    return lookUp(mode.trimmed(), kHamlibAliases, [](const Mode& m) { return m.hamlib; }).value_or(QString());
}

int bandwidthFor(const QString& logMode)
{
    const Mode* m = byLog(logMode);
    return m ? m->bandwidth : 10000;
}

} // namespace exchange
