#include "jetimport.h"

#include "connection.h"
#include "dberror.h"
#include "exchangeerror.h"
#include "files.h"
#include "filtercheck.h"
#include "jetreader.h"
#include "logbuild.h"
#include "ownnames.h"
#include "query.h"
#include "schema.h"
#include "sqlite.h"
#include "tablewriter.h"
#include "utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace exchange {

using data::errnoText;
using data::FileKind;
using data::fileKind;
using data::nativeFolder;
using data::PathKind;
using data::pathKind;
using data::pathKindWords;
using data::renameNoReplace;
using data::utf8;

namespace {

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString rowsWord(qint64 n)
{
    const qint64 tens = n % 100, ones = n % 10;
    if (tens >= 11 && tens <= 14)
        return utf8("строк");
    if (ones == 1)
        return utf8("строка");
    if (ones >= 2 && ones <= 4)
        return utf8("строки");
    return utf8("строк");
}

// What every failure message ends with: the user's files are as they were.
QString nothingWritten()
{
    return utf8(" Новый журнал не записан, старый файл не изменён.");
}

// ---- Files

// What the file is by its first bytes, and its size.
FileKind sniff(const QString& path, qint64* size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExchangeError(utf8("Нет доступа к файлу %1 в папке %2: %3. Проверьте права на файл.")
                                .arg(fileName(path), nativeFolder(path), file.errorString()));
    *size = file.size();
    return fileKind(file.read(32));
}

// Checks the source and returns its size; throws for anything that is not an old-engine file.
qint64 checkSource(const QString& source)
{
    const QFileInfo info(source);
    const PathKind kind = pathKind(source);
    if (kind == PathKind::Missing)
        throw ExchangeError(utf8("Файл %1 не найден в папке %2.").arg(info.fileName(), nativeFolder(source)) +
                            nothingWritten());
    if (kind != PathKind::Regular)
        throw ExchangeError(utf8("%1 в папке %2 — не обычный файл, а %3.")
                                .arg(info.fileName(), nativeFolder(source), pathKindWords(kind)) +
                            nothingWritten());
    qint64 size = 0;
    switch (sniff(source, &size)) {
    case FileKind::Jet3:
    case FileKind::Jet4:
    case FileKind::Ace:
        break;
    case FileKind::Sqlite:
        throw ExchangeError(
            utf8("Файл %1 в папке %2 уже в новом формате: переносить его не нужно, программа открывает "
                 "его сама.")
                .arg(info.fileName(), nativeFolder(source)));
    case FileKind::Empty:
        throw ExchangeError(utf8("Файл %1 в папке %2 пуст: это не журнал старой версии программы.")
                                .arg(info.fileName(), nativeFolder(source)) +
                            nothingWritten());
    case FileKind::Other:
        throw ExchangeError(
            utf8("Файл %1 в папке %2 не является базой данных старой версии программы (Microsoft "
                 "Access/Jet): в его начале нет подписи этого формата.")
                .arg(info.fileName(), nativeFolder(source)) +
            nothingWritten());
    }
    return size;
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---- The import itself, into a file nobody else sees yet

QString damagedMessage(const QString& source, const QString& detail, const QStringList& library)
{
    QString text =
        utf8("Файл %1 в папке %2 повреждён: %3.").arg(fileName(source), nativeFolder(source), detail) +
        nothingWritten() +
        utf8(" Откройте файл в Microsoft Access и выполните «Сжать и восстановить базу данных» или "
             "возьмите резервную копию.");
    if (!library.isEmpty())
        text += utf8("\nСообщения библиотеки чтения:\n  ") + library.mid(0, 8).join(utf8("\n  "));
    return text;
}

// The old file's tables, as the reader's first message lists them.
std::vector<SourceTable> readCatalog(Reader& reader, ImportSummary& summary)
{
    const Reader::Message catalog = reader.next();
    if (catalog.type != CatalogMessage)
        throw ReaderFailure::brokenExchange();
    Payload in(catalog);
    summary.format = formatName(in.u32());
    std::vector<SourceTable> sources(in.u32());
    for (SourceTable& t : sources) {
        const std::string_view name = in.str();
        t.name = QString::fromUtf8(name.data(), qsizetype(name.size()));
        t.rows = in.u32();
        t.columns.resize(in.u32());
        for (SourceColumn& c : t.columns) {
            const std::string_view cname = in.str();
            c.name = QString::fromUtf8(cname.data(), qsizetype(cname.size()));
            c.type = in.byte();
        }
    }
    return sources;
}

// Ours, matched by name without regard to case as the old engine matched names; what is left out goes
// into the summary. `total` is the rows the old file declares for the tables that are read.
std::vector<TablePlan> planTables(const QString& source, const std::vector<SourceTable>& sources,
                                  ImportSummary& summary, qint64& total)
{
    std::vector<TablePlan> plans;
    QStringList missing;
    total = 0;
    for (const data::TableLayout& t : data::requiredTables()) {
        TablePlan plan;
        plan.name = utf8(t.name);
        plan.columns = t.columns;
        for (const SourceTable& s : sources) {
            if (s.name.compare(plan.name, Qt::CaseInsensitive) == 0)
                plan.source = &s;
        }
        if (!plan.source) {
            missing << plan.name;
            continue;
        }
        for (qsizetype c = 0; c < plan.columns.size(); ++c) {
            const QString& column = plan.columns[c];
            plan.kinds.push_back(kindOf(column));
            int from = -1;
            for (qsizetype i = 0; i < plan.source->columns.size(); ++i) {
                if (plan.source->columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
                    from = int(i);
            }
            if (from >= 0 && !isSupportedType(plan.source->columns[from].type)) {
                summary.skipped << utf8("столбец %1.%2 (%3): такие значения не переносятся, в новом журнале "
                                        "столбец пуст")
                                       .arg(plan.source->name, plan.source->columns[from].name,
                                            typeName(plan.source->columns[from].type));
                from = -1;
            } else if (from < 0) {
                summary.notes << utf8("в таблице %1 старого файла нет столбца %2 — в новом журнале он пуст")
                                     .arg(plan.source->name, column);
            }
            plan.from.push_back(from);
            if (column == utf8("k"))
                plan.key = int(c);
            if ((plan.name == utf8("usl") && column == utf8("npp")) ||
                (plan.name == utf8("vars") && column == utf8("var_name")))
                plan.unique = int(c);
        }
        for (const SourceColumn& c : plan.source->columns) {
            if (!plan.columns.contains(c.name, Qt::CaseInsensitive))
                summary.skipped << utf8("столбец %1.%2 (%3): в новом журнале такого столбца нет")
                                       .arg(plan.source->name, c.name, typeName(c.type));
        }
        total += plan.source->rows;
        plans.push_back(std::move(plan));
    }
    const bool haveLog =
        std::any_of(plans.begin(), plans.end(), [](const TablePlan& p) { return p.name == utf8("log"); });
    if (!haveLog) {
        QStringList present;
        for (const SourceTable& s : sources)
            present << s.name;
        throw ExchangeError(
            utf8("В файле %1 в папке %2 нет таблиц журнала (%3): это база данных Access, но не "
                 "журнал наблюдений. "
                 "%4")
                .arg(fileName(source), nativeFolder(source), missing.join(utf8(", ")),
                     present.isEmpty() ? utf8("Таблиц в нём нет.")
                                       : utf8("Таблицы в нём: %1.").arg(present.join(utf8(", ")))) +
            nothingWritten());
    }
    for (const QString& name : missing)
        summary.notes << utf8("в старом файле нет таблицы %1 — в новом журнале она пуста").arg(name);
    for (const SourceTable& s : sources) {
        const bool used =
            std::any_of(plans.begin(), plans.end(), [&](const TablePlan& p) { return p.source == &s; });
        if (!used)
            summary.skipped << utf8("таблица %1 (%2 %3): журнал её не использует")
                                   .arg(s.name)
                                   .arg(s.rows)
                                   .arg(rowsWord(s.rows));
    }
    return plans;
}

// The new file, with our schema and no indexes yet, in a transaction.
data::DbHandle openTarget(const QString& temp)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(temp).constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    data::DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw data::DbError::fromEngine(raw, rc);
    sqlite3_extended_result_codes(db.get(), 1);
    // Nobody sees the file until it is renamed, and a failed import throws it away whole: nothing
    // needs syncing on the way, and the journal (only ever used to undo a batch that breaks a
    // constraint) may stay in memory.
    data::exec(db.get(),
               utf8("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; PRAGMA cache_size = -65536"));
    data::exec(db.get(), utf8("BEGIN"));
    data::createSchema(db.get(), false);
    return db;
}

// Every row the reader sends, into the table it belongs to, until the reader is done.
void copyRows(Reader& reader, std::vector<TablePlan>& plans, sqlite3* db, Notes& notes, qint64 total,
              const ImportOptions& options, const ImportProgress& progress)
{
    std::unique_ptr<TableWriter> writer;
    TablePlan* current = nullptr;
    std::vector<Value> row;
    qint64 done = 0;
    if (progress)
        progress(0, total);
    for (bool finished = false; !finished;) {
        const Reader::Message m = reader.next();
        Payload p(m);
        switch (m.type) {
        case TableMessage: {
            if (options.cancelled && options.cancelled())
                throw ReaderFailure{ReaderFailure::Cancelled, {}};
            const std::string_view name = p.str();
            const QString table = QString::fromUtf8(name.data(), qsizetype(name.size()));
            current = nullptr;
            for (TablePlan& plan : plans) {
                if (plan.source->name == table)
                    current = &plan;
            }
            if (!current)
                throw ReaderFailure::brokenExchange();
            writer = std::make_unique<TableWriter>(db, *current, notes);
            row.assign(size_t(current->source->columns.size()), Value());
            break;
        }
        case RowMessage:
            if (!current)
                throw ReaderFailure::brokenExchange();
            for (Value& v : row) {
                v.tag = ValueTag(p.byte());
                switch (v.tag) {
                case IntegerValue:
                    v.i = p.i64();
                    break;
                case RealValue:
                case DateValue:
                    v.d = p.f64();
                    break;
                case TextValue:
                    v.text = p.str();
                    break;
                default:
                    break;
                }
            }
            writer->write(row, current->written + 1);
            if (progress && (++done & 1023) == 0)
                progress(done, total);
            break;
        case TableEndMessage: {
            if (!current)
                throw ReaderFailure::brokenExchange();
            const qint64 read = p.u32();
            if (read < current->source->rows)
                throw ReaderFailure{ReaderFailure::Damaged,
                                    utf8("в таблице %1 прочитано строк: %2 из %3, записанных в её описании")
                                        .arg(current->source->name)
                                        .arg(read)
                                        .arg(current->source->rows)};
            writer->finish();
            current->ended = true;
            current = nullptr;
            writer.reset();
            break;
        }
        case DoneMessage:
            finished = true;
            break;
        default:
            throw ReaderFailure::brokenExchange();
        }
    }
    reader.finish();
    // The library reads what it can of a broken chain of text pages and only warns.
    for (const QString& line : reader.libraryMessages()) {
        if (line.contains(utf8("incorrect memo length"), Qt::CaseInsensitive))
            throw ReaderFailure{ReaderFailure::Damaged,
                                utf8("длинный текст одной из записей прочитан не полностью")};
    }
    for (const TablePlan& plan : plans) {
        if (!plan.ended)
            throw ReaderFailure{ReaderFailure::Damaged,
                                utf8("таблица %1 не прочитана").arg(plan.source->name)};
    }
    if (progress)
        progress(total, total);
}

// The indexes, the commit, and what the summary says about the new file.
void completeTarget(sqlite3* db, const std::vector<TablePlan>& plans, const Notes& notes,
                    const Reader& reader, ImportSummary& summary)
{
    buildIndexes(db);
    data::exec(db, utf8("COMMIT"));
    for (const QString& problem : data::checkDatabase(db, false))
        summary.notes << problem;
    summary.notes += notes.lines();
    for (const QString& line : reader.libraryMessages())
        summary.notes << utf8("библиотека чтения сообщила: %1").arg(line);
    for (const data::TableLayout& t : data::requiredTables()) {
        const QString name = utf8(t.name);
        const auto plan =
            std::find_if(plans.begin(), plans.end(), [&](const TablePlan& p) { return p.name == name; });
        const qint64 rows = plan == plans.end() ? 0 : plan->written;
        summary.tables << ImportedTable{name, rows};
        summary.rows += rows;
    }
}

// Conditions the engine will not run, so the user knows which filters to rewrite.
void noteFilterProblems(const QString& temp, ImportSummary& summary)
{
    try {
        data::Connection connection;
        connection.setConnectionString(data::connectionStringFor(temp));
        connection.open();
        for (const data::FilterProblem& p : data::checkFilters(connection, data::FilterCheck::Compile))
            summary.notes << data::describeFilterProblem(p);
    } catch (const ExchangeError& e) {
        summary.notes << utf8("условия фильтров не проверены: ") + e.message();
    } catch (const data::DbError& e) {
        summary.notes << utf8("условия фильтров не проверены: ") + e.message();
    }
}

ImportSummary build(const QString& source, qint64 sourceSize, const QString& temp,
                    const ImportOptions& options, const ImportProgress& progress)
{
    ImportSummary summary;
    ReaderJob job;
    job.path = QFile::encodeName(QFileInfo(source).absoluteFilePath());
    job.fileSize = sourceSize;
    for (const data::TableLayout& t : data::requiredTables())
        job.wanted.emplace_back(t.name);

    Reader reader(job, options);
    try {
        const std::vector<SourceTable> sources = readCatalog(reader, summary);
        qint64 total = 0;
        std::vector<TablePlan> plans = planTables(source, sources, summary, total);
        const data::DbHandle db = openTarget(temp);
        Notes notes;
        // Every date written comes from the converter, a real day and time by construction (integrity_check,
        // and so `logdb check`, would name one that is not): testing each against the table's CHECK was a
        // third of the writing.
        data::exec(db.get(), utf8("PRAGMA ignore_check_constraints = ON"));
        copyRows(reader, plans, db.get(), notes, total, options, progress);
        data::exec(db.get(), utf8("PRAGMA ignore_check_constraints = OFF"));
        completeTarget(db.get(), plans, notes, reader, summary);
    } catch (const ReaderFailure& f) {
        switch (f.kind) {
        case ReaderFailure::Cancelled:
            throw ExchangeError(utf8("Перенос прерван.") + nothingWritten());
        case ReaderFailure::Stalled:
            throw ExchangeError(
                utf8("Чтение файла %1 в папке %2 остановилось: за %3 с из него не прочитано ничего — "
                     "вероятно, файл повреждён.")
                    .arg(fileName(source), nativeFolder(source))
                    .arg(options.stallTimeoutMs / 1000.0, 0, 'g', 3) +
                nothingWritten());
        case ReaderFailure::NotStarted: {
            // The file was never read: nothing to say of it, all of the program that reads it.
            QString text =
                utf8("Программа чтения старых журналов не запустилась (%1), и файл %2 не прочитан.")
                    .arg(f.detail, fileName(source)) +
                nothingWritten() +
                utf8(" Переустановите программу: вместе с ней ставится и программа чтения со "
                     "всеми нужными ей библиотеками.");
            if (const QStringList said = reader.libraryMessages(); !said.isEmpty())
                text += utf8("\nСообщения системы:\n  ") + said.mid(0, 8).join(utf8("\n  "));
            throw ExchangeError(text);
        }
        case ReaderFailure::Damaged:
        case ReaderFailure::Died:
            break;
        }
        throw ExchangeError(damagedMessage(source, f.detail, reader.libraryMessages()));
    }
    noteFilterProblems(temp, summary);
    return summary;
}

} // namespace

ImportSummary importJet(const QString& source, const QString& target, const ImportOptions& options,
                        const ImportProgress& progress)
{
    const qint64 size = checkSource(source);
    const QFileInfo to(target);
    if (target.isEmpty())
        throw ExchangeError(utf8("Не указан файл, в который записать журнал."));
    if (to.isDir())
        throw ExchangeError(utf8("%1 в папке %2 — это папка; укажите имя файла для нового журнала.")
                                .arg(to.fileName(), nativeFolder(target)));
    if (!QFileInfo(to.absolutePath()).isDir())
        throw ExchangeError(utf8("Папка %1 не существует: записать в ней журнал %2 нельзя.")
                                .arg(QDir::toNativeSeparators(to.absolutePath()), to.fileName()));
    if (sameFile(source, target))
        throw ExchangeError(
            utf8("Старый и новый файл — один и тот же файл %1. Чтобы перевести его на месте с "
                 "сохранением копии, выполните: logdb import %1 --replace")
                .arg(fileName(source)));
    if (const QString refusal = data::ownNameRefusal(target); !refusal.isEmpty())
        throw ExchangeError(refusal);
    const bool exists = to.exists() || to.isSymLink();
    if (exists && !options.replaceTarget)
        throw ExchangeError(
            utf8("Файл %1 уже существует в папке %2 и не тронут. Чтобы заменить его, добавьте "
                 "--replace: logdb import %3 %4 --replace")
                .arg(to.fileName(), nativeFolder(target), source, target));

    data::TemporaryFile temp(target, utf8(".import"));
    ImportSummary summary = build(source, size, temp.path(), options, progress);
    summary.source = source;
    summary.target = target;
    if (!temp.moveTo(target, options.replaceTarget)) {
        if (errno == EEXIST)
            throw ExchangeError(
                utf8("Файл %1 появился в папке %2, пока переносился журнал; он не тронут, а новый журнал "
                     "не записан.")
                    .arg(to.fileName(), nativeFolder(target)));
        throw ExchangeError(utf8("Не удалось записать файл %1 в папке %2: %3.")
                                .arg(to.fileName(), nativeFolder(target), errnoText()));
    }
    return summary;
}

ImportSummary importJetInPlace(const QString& source, const ImportOptions& options,
                               const ImportProgress& progress)
{
    const qint64 size = checkSource(source);
    const QString backup = data::oldLogKeptPath(source);
    auto backupExists = [&] { return QFileInfo::exists(backup) || QFileInfo(backup).isSymLink(); };
    if (backupExists())
        throw ExchangeError(
            utf8("Файл %1 уже есть в папке %2, а старый журнал сохраняется под этим именем. Переименуйте "
                 "или удалите его и повторите команду.")
                .arg(fileName(backup), nativeFolder(source)) +
            nothingWritten());

    data::TemporaryFile temp(source, utf8(".import"));
    ImportSummary summary = build(source, size, temp.path(), options, progress);
    summary.source = source;
    summary.target = source;
    summary.backup = backup;
    if (!renameNoReplace(source, backup))
        throw ExchangeError(utf8("Не удалось переименовать %1 в %2: %3.")
                                .arg(fileName(source), fileName(backup), errnoText()) +
                            nothingWritten());
    if (!temp.moveTo(source)) {
        const QString why = errnoText();
        std::rename(QFile::encodeName(backup).constData(), QFile::encodeName(source).constData());
        throw ExchangeError(
            utf8("Не удалось записать новый журнал под именем %1: %2.").arg(fileName(source), why) +
            nothingWritten());
    }
    return summary;
}

QString summaryText(const ImportSummary& summary)
{
    QString text;
    if (summary.backup.isEmpty())
        text +=
            utf8("Журнал перенесён из %1 (%2) в %3.\n").arg(summary.source, summary.format, summary.target);
    else
        text += utf8("Журнал %1 (%2) переведён в новый формат; старый файл сохранён как %3.\n")
                    .arg(summary.source, summary.format, summary.backup);
    int width = 0, digits = 1;
    for (const ImportedTable& t : summary.tables) {
        width = std::max(width, int(t.name.size()));
        digits = std::max(digits, int(QString::number(t.rows).size()));
    }
    for (const ImportedTable& t : summary.tables)
        text +=
            utf8("  %1  %2 %3\n").arg(t.name.leftJustified(width)).arg(t.rows, digits).arg(rowsWord(t.rows));
    text += utf8("Всего: %1 %2.\n").arg(summary.rows).arg(rowsWord(summary.rows));
    if (!summary.skipped.isEmpty()) {
        text += utf8("Пропущено:\n");
        for (const QString& s : summary.skipped)
            text += utf8("  - ") + s + utf8("\n");
    }
    if (!summary.notes.isEmpty()) {
        text += utf8("Замечания:\n");
        for (const QString& s : summary.notes)
            text += utf8("  - ") + s + utf8("\n");
    }
    return text;
}

QString broughtOverText(const ImportSummary& summary, const QString& unit)
{
    const auto rowsOf = [&summary](const char* table) {
        for (const ImportedTable& t : summary.tables) {
            if (t.name == utf8(table))
                return t.rows;
        }
        return qint64(0);
    };
    QString text =
        utf8("Журнал переведён в новый формат: записей — %1, фильтров — %2, единица частоты — %3.\n\n"
             "Новый журнал — %4: под этим именем программа и будет его открывать. Прежний файл "
             "лежит рядом без изменений: %5.")
            .arg(rowsOf("log"))
            .arg(rowsOf("usl"))
            .arg(unit.isEmpty() ? utf8("не задана (герцы)") : unit, fileName(summary.target),
                 fileName(summary.backup));
    if (!summary.notes.isEmpty()) {
        text += utf8("\n\nОбратите внимание:");
        for (const QString& s : summary.notes)
            text += utf8("\n• ") + s;
    }
    return text;
}

} // namespace exchange
