#include "bandplan.h"

#include <QFile>
#include <QList>
#include <QLocale>
#include <algorithm>

// The tables are built into the data library; a static library's resources are registered by hand.
static void registerBandTables()
{
    Q_INIT_RESOURCE(bands);
}

namespace data {

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The qualifiers the Table writes after a service's name, and how the Russian edition words them.
const std::pair<const char*, const char*> kQualifiers[] = {
    {"except aeronautical mobile", "за исключением воздушной подвижной"},
    {"(passive)", "(пассивная)"},
    {"(active)", "(активная)"},
    {"(Earth-to-space)", "(Земля-космос)"},
    {"(space-to-Earth)", "(космос-Земля)"},
    {"(space-to-space)", "(космос-космос)"},
    {"(deep space)", "(дальний космос)"},
    {"(distress and calling via DSC)", "(бедствие и вызов с ЦИВ)"},
    {"(distress and calling)", "(бедствие и вызов)"},
    {"(radiobeacons)", "(радиомаяки)"},
    {"(satellite identification)", "(опознавание спутников)"},
};

// A frequency in a qualifier, "(10000 kHz)", "(400.1 MHz)", in the locale's words.
QString russianFrequency(QString text)
{
    text.replace(u("kHz"), u("кГц")).replace(u("MHz"), u("МГц"));
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

std::vector<QList<QByteArray>> rows(const QByteArray& tsv)
{
    std::vector<QList<QByteArray>> out;
    const QList<QByteArray> lines = tsv.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line names the columns
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            out.push_back(line.split('\t'));
    }
    return out;
}

QByteArray resource(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString russianService(const QString& english, const QHash<QString, QString>& names, bool primary)
{
    QString rest = english.trimmed();
    // The longest base name the text starts with: "Mobile-Satellite" before "Mobile".
    QString base;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const QString& name = it.key();
        if (name.size() > base.size() && rest.startsWith(name, Qt::CaseInsensitive) &&
            (rest.size() == name.size() || rest[name.size()] == QLatin1Char(' ')))
            base = name;
    }
    if (base.isEmpty())
        return rest;
    QString out = primary ? names.value(base).toUpper() : names.value(base);
    rest = rest.mid(base.size()).trimmed();
    for (const auto& [from, to] : kQualifiers) {
        const QString qualifier = QString::fromLatin1(from);
        if (rest.startsWith(qualifier)) {
            out += QLatin1Char(' ') + u(to);
            rest = rest.mid(qualifier.size()).trimmed();
        }
    }
    if (!rest.isEmpty()) // "(R)", "(OR)", "(10000 kHz)"
        out += QLatin1Char(' ') + russianFrequency(rest);
    return out;
}

BandPlan::BandPlan(const QByteArray& allocations, const QByteArray& services)
{
    QHash<QString, QString> names;
    for (const auto& row : rows(services))
        if (row.size() >= 4)
            names.insert(QString::fromUtf8(row[0]).trimmed(), QString::fromUtf8(row[3]).trimmed());

    // Columns: region, sub-table, lower and upper frequency in hertz, category, service, footnotes.
    for (const auto& row : rows(allocations)) {
        if (row.size() < 6)
            continue;
        const double low = row[2].toDouble();
        const double high = row[3].toDouble();
        if (m_bands.empty() || m_bands.back().lowHz != low || m_bands.back().highHz != high)
            m_bands.push_back(Band{low, high, {}, {}});
        Band& band = m_bands.back();
        const QString service = QString::fromUtf8(row[5]).trimmed();
        if (service == QLatin1String("-")) {
            band.footnotes = QString::fromUtf8(row.size() > 6 ? row[6] : QByteArray())
                                 .replace(QLatin1Char(','), QStringLiteral(", "));
            continue;
        }
        const bool primary = row[4] == "p";
        band.services.push_back(Allocation{primary, russianService(service, names, primary)});
    }
    std::stable_sort(m_bands.begin(), m_bands.end(),
                     [](const Band& a, const Band& b) { return a.lowHz < b.lowHz; });
    for (Band& band : m_bands)
        std::stable_partition(band.services.begin(), band.services.end(),
                              [](const Allocation& a) { return a.primary; });
}

const BandPlan& BandPlan::region1()
{
    static const bool registered = (registerBandTables(), true);
    Q_UNUSED(registered);
    static const BandPlan plan(resource(QStringLiteral(":/bands/itu-region1-allocations.tsv")),
                               resource(QStringLiteral(":/bands/itu-services.tsv")));
    return plan;
}

const Band* BandPlan::bandAt(double hz) const
{
    // The first band that ends above hz; it holds hz when it also starts at or below it.
    const auto it = std::upper_bound(m_bands.begin(), m_bands.end(), hz,
                                     [](double f, const Band& band) { return f < band.highHz; });
    return it != m_bands.end() && it->lowHz <= hz ? &*it : nullptr;
}

} // namespace data
