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
                        QStringLiteral("поле %1").arg(p->record.fields.size() + 1));
    p->record.fields.emplace_back(static_cast<const char*>(text), length);
}

void onRecordEnd(int, void* data)
{
    auto* p = static_cast<Parse*>(data);
    if (!p->inRecord) // a line with nothing on it
        return;
    (*p->visit)(p->record);
    p->record.fields.clear();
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

} // namespace

void readCsvTable(std::string_view text, const QString& fileName, const CsvOptions& options,
                  const std::function<void(const CsvRecord&)>& visit)
{
    Parser parser(options.delimiter);
    Parse p;
    p.visit = &visit;
    p.fileName = &fileName;
    // Fed a line at a time, so that every record knows the line it starts on.
    qint64 openedAt = 0;
    while (!text.empty()) {
        ++p.line;
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? end : end + 1);
        text.remove_prefix(line.size());
        if (options.comments && !p.inRecord && parser.get()->pstate == 0 && line.starts_with('#'))
            continue;
        if (parser.get()->pstate == 0 && !p.inRecord)
            openedAt = p.line;
        if (csv_parse(parser.get(), line.data(), line.size(), onField, onRecordEnd, &p) != line.size())
            throw ExchangeError(fileName, p.inRecord ? p.record.line : p.line,
                                parseMessage(csv_error(parser.get())));
    }
    if (csv_fini(parser.get(), onField, onRecordEnd, &p) != 0)
        throw ExchangeError(fileName, openedAt,
                            QStringLiteral("поле в кавычках открыто здесь и не закрыто до конца файла."));
}

} // namespace exchange
