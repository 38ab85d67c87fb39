/*
 * Feeds text to libcsv a line at a time and turns its callbacks into whole records for a visitor.
 * Table counts the lines and drives the parser; onField and onRecordEnd gather fields in the Parse
 * they share with it, and the visitor runs inside the parse. Pieces go in by order, and finish has
 * to follow the last one: it delivers a final record that has no line end and detects a quote left
 * open.
 */
#include "csvtable.h"

#include "exchangeerror.h"
#include "textinput.h"

#include <csv.h>

namespace exchange {

namespace {

struct Parse {
    const std::function<void(const CsvRecord&)>* visit;
    const QString* fileName;
    CsvRecord record;
    size_t fields = 0; // of the record at hand; the strings after them keep their room for the next records
    qint64 line = 0;
    bool inRecord = false;
};

void onField(void* text, size_t length, void* data)
{
    auto* p = static_cast<Parse*>(data);
    if (!p->inRecord) {
        p->inRecord = true;
        p->record.line = p->line;
    }
    if (tooLongForValue(qint64(length)))
        refuseLongValue(qint64(length), *p->fileName, p->record.line,
                        QStringLiteral("поле %1").arg(p->fields + 1));
    std::vector<std::string>& fields = p->record.fields;
    // Strings left from the previous record are overwritten in place; only a longer record adds
    // new ones.
    if (p->fields < fields.size())
        fields[p->fields].assign(static_cast<const char*>(text), length);
    else
        fields.emplace_back(static_cast<const char*>(text), length);
    ++p->fields;
}

void onRecordEnd(int, void* data)
{
    auto* p = static_cast<Parse*>(data);
    if (!p->inRecord) // a line with nothing on it
        return;
    // Drops what a longer record left behind: after five fields, a record of three overwrites the
    // first three and loses the other two. The visitor sees this same reused object each time, so
    // it must copy whatever it keeps.
    p->record.fields.resize(p->fields);
    (*p->visit)(p->record);
    p->fields = 0;
    p->inRecord = false;
}

// Blanks around a field are data: nothing is trimmed.
int noSpace(unsigned char)
{
    return 0;
}

class Parser {
public:
    explicit Parser(char delimiter)
    {
        if (csv_init(&m_parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
            throw ExchangeError(QStringLiteral("Не хватило памяти для чтения таблицы."));
        csv_set_delim(&m_parser, static_cast<unsigned char>(delimiter));
        csv_set_space_func(&m_parser, noSpace);
        // The field buffer grows by this much at a time; by its default of 128 bytes a long line took
        // quadratic time.
        csv_set_blk_size(&m_parser, size_t(1) << 20);
    }
    ~Parser() { csv_free(&m_parser); }
    // The parser owns the buffer that csv_free releases, so a copy would release it twice.
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    csv_parser* get() { return &m_parser; }

private:
    csv_parser m_parser;
};

QString parseMessage(int error)
{
    if (error == CSV_EPARSE)
        return QStringLiteral("кавычка не на своём месте: поле в кавычках должно закрываться кавычкой "
                              "перед запятой или концом строки, а кавычка внутри него пишется дважды.");
    return QStringLiteral("таблицу не удалось прочитать: %1.").arg(QString::fromUtf8(csv_strerror(error)));
}

// Records of whole lines fed piece by piece.
class Table {
public:
    Table(const QString& fileName, const CsvOptions& options,
          const std::function<void(const CsvRecord&)>& visit)
        : m_parser(options.delimiter), m_options(options)
    {
        m_parse.visit = &visit;
        m_parse.fileName = &fileName;
    }
    // Each piece but the last must end at a line end: a line split between two pieces would be
    // counted twice.
    void feed(std::string_view piece)
    {
        // A line at a time, so that every record knows the line it starts on.
        while (!piece.empty()) {
            ++m_parse.line;
            const size_t end = piece.find('\n');
            const std::string_view line = piece.substr(0, end == std::string_view::npos ? end : end + 1);
            piece.remove_prefix(line.size());
            // A '#' line within an open quoted field is data. inRecord is still false while a
            // record's first field is being read, so pstate must also be 0, libcsv's state between
            // rows. Skipped lines are already counted.
            if (m_options.comments && !m_parse.inRecord && m_parser.get()->pstate == 0 &&
                line.starts_with('#'))
                continue;
            if (m_parser.get()->pstate == 0 && !m_parse.inRecord)
                m_openedAt = m_parse.line;
            // libcsv stops at the byte it rejects, so a short count means an error.
            if (csv_parse(m_parser.get(), line.data(), line.size(), onField, onRecordEnd, &m_parse) !=
                line.size())
                throw ExchangeError(*m_parse.fileName, m_parse.inRecord ? m_parse.record.line : m_parse.line,
                                    parseMessage(csv_error(m_parser.get())));
        }
    }
    void finish()
    {
        if (csv_fini(m_parser.get(), onField, onRecordEnd, &m_parse) != 0)
            throw ExchangeError(*m_parse.fileName, m_openedAt,
                                QStringLiteral("поле в кавычках открыто здесь и не закрыто до конца файла."));
    }

private:
    Parser m_parser;
    // Held by reference, like visit and fileName, so the caller's arguments must outlive the
    // table.
    const CsvOptions& m_options;
    Parse m_parse;
    qint64 m_openedAt = 0;
};

} // namespace

void readCsvTable(TextPieces& text, const QString& fileName, const CsvOptions& options,
                  const std::function<void(const CsvRecord&)>& visit)
{
    Table table(fileName, options, visit);
    // An empty piece means the end of the text.
    for (std::string_view piece = text.next(); !piece.empty(); piece = text.next())
        table.feed(piece);
    table.finish();
}

void readCsvTable(std::string_view text, const QString& fileName, const CsvOptions& options,
                  const std::function<void(const CsvRecord&)>& visit)
{
    Table table(fileName, options, visit);
    table.feed(text);
    table.finish();
}

} // namespace exchange
