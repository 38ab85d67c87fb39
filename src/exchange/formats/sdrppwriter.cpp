#include "bookmarkwriter.h"
#include "csvfield.h"
#include "filesink.h"
#include "modes.h"
#include "names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <charconv>
#include <map>

namespace exchange {

namespace {

// A JSON string as Qt writes it: the text of a one-string array, without the brackets.
template <typename Out> void writeJsonString(Out& out, const QString& text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out.write(std::string_view(json.constData() + 1, size_t(json.size() - 2)));
}

template <typename Out> void writeInteger(Out& out, int value)
{
    char digits[16];
    out.write(
        std::string_view(digits, size_t(std::to_chars(digits, digits + sizeof digits, value).ptr - digits)));
}

// A list's text, held until the lists are written.
struct TextOut {
    QByteArray& text;
    void write(std::string_view bytes) { text.append(bytes.data(), qsizetype(bytes.size())); }
    void write(char c) { text.append(c); }
};

// One bookmark's text after its name, indented by `indent` spaces.
template <typename Out> void writeBookmark(Out& out, const Record& r, std::string_view indent)
{
    out.write(std::string_view(": {\n"));
    out.write(indent);
    out.write(std::string_view("    \"bandwidth\": "));
    bool whole = false;
    const double kept = keptValue(r, QStringLiteral("bandwidth")).toDouble(&whole);
    if (whole)
        writeCsvNumber(out, kept);
    else
        writeInteger(out, bandwidthFor(r.mode));
    out.write(std::string_view(",\n"));
    out.write(indent);
    out.write(std::string_view("    \"frequency\": "));
    writeCsvNumber(out, *r.freqRx);
    out.write(std::string_view(",\n"));
    out.write(indent);
    out.write(std::string_view("    \"mode\": "));
    // The file's own number while the record's modulation is still the one it stands for.
    bool numbered = false;
    const int mode = keptValue(r, QStringLiteral("mode")).toInt(&numbered);
    writeInteger(out, numbered && modeFromSdrpp(mode).compare(r.mode, Qt::CaseInsensitive) == 0
                          ? mode
                          : sdrppMode(r.mode));
    out.write(std::string_view("\n"));
    out.write(indent);
    out.write(std::string_view("}"));
}

// SDR++'s frequency manager export: {"bookmarks": {name: {frequency, bandwidth, mode}}}, indented as SDR++
// writes it, written as the records come. The name is the key, so names are made unique, in the list's
// order. Records that came from SDR++'s lists go back in lists, as its settings file keeps them: a list a
// service, each list's names unique in it, the lists written when all records are in. The bandwidth is
// the one kept from an SDR++ file, else the modulation's.
class SdrppWriter : public BookmarkWriter {
public:
    SdrppWriter(const QString& path, bool lists) : BookmarkWriter(Format::Sdrpp), m_out(path), m_lists(lists)
    {
        if (!m_lists)
            m_out.write(std::string_view("{\n    \"bookmarks\": {"));
    }

    WriteReport finish() override
    {
        if (!m_lists) {
            m_out.write(std::string_view(m_report.records ? "\n    }\n}\n" : "}\n}\n"));
        } else {
            m_out.write(std::string_view("{\n    \"bookmarkDisplayMode\": 1,\n    \"lists\": {"));
            for (qsizetype n = 0; n < m_order.size(); ++n) {
                const List& list = *m_byName[m_order[n]];
                m_out.write(std::string_view(n ? ",\n        " : "\n        "));
                writeJsonString(m_out, m_order[n]);
                m_out.write(std::string_view(": {\n            \"bookmarks\": {"));
                m_out.write(std::string_view(list.text.constData(), size_t(list.text.size())));
                m_out.write(std::string_view("\n            },\n            \"showOnWaterfall\": "));
                m_out.write(std::string_view(list.shown ? "true" : "false"));
                m_out.write(std::string_view("\n        }"));
            }
            m_out.write(std::string_view(m_order.isEmpty() ? "},\n    \"selectedList\": \"\"\n}\n"
                                                           : "\n    },\n    \"selectedList\": "));
            if (!m_order.isEmpty()) {
                writeJsonString(m_out, m_order.first());
                m_out.write(std::string_view("\n}\n"));
            }
        }
        m_out.finish();
        return m_report;
    }

private:
    struct List {
        QByteArray text;
        UniqueNames names;
        bool shown = true;
        qint64 count = 0;
    };

    void write(const Record& r, bool& renamed) override
    {
        if (!m_lists) {
            m_out.write(std::string_view(m_report.records ? ",\n        " : "\n        "));
            writeJsonString(m_out, m_names.take(exportedName(Format::Sdrpp, r, &renamed)));
            writeBookmark(m_out, r, "        ");
            return;
        }
        QString name = r.sl.isEmpty() ? keptValue(r, QStringLiteral("list")) : r.sl;
        if (name.isEmpty())
            name = QStringLiteral("General"); // SDR++'s own first list
        auto found = m_byName.find(name);
        if (found == m_byName.end()) {
            found = m_byName.emplace(name, std::make_unique<List>()).first;
            m_order << name;
        }
        List& list = *found->second;
        if (hasKept(r, QStringLiteral("showOnWaterfall")))
            list.shown = keptValue(r, QStringLiteral("showOnWaterfall")) == QStringLiteral("true");
        TextOut text{list.text};
        text.write(std::string_view(list.count++ ? ",\n                " : "\n                "));
        writeJsonString(text, list.names.take(exportedName(Format::Sdrpp, r, &renamed)));
        writeBookmark(text, r, "                ");
    }

    FileSink m_out;
    UniqueNames m_names;
    const bool m_lists;
    std::map<QString, std::unique_ptr<List>> m_byName;
    QStringList m_order; // the lists in the order their first records came
};

} // namespace

std::unique_ptr<Writer> makeSdrppWriter(const QString& path, bool lists)
{
    return std::make_unique<SdrppWriter>(path, lists);
}

} // namespace exchange
