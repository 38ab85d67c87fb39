// logdb: creates, fills and checks log files. The program itself never creates tables, so this is how
// a user gets a log to start with.

#include "dberror.h"
#include "demolog.h"
#include "exchangecommands.h"
#include "exchangeerror.h"
#include "generatelog.h"
#include "importcommand.h"
#include "logcheck.h"
#include "newlog.h"
#include "numbers.h"
#include "schema.h"
#include "utf8.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QMap>
#include <QTextStream>
#include <csignal>
#include <optional>
#include <sqlite3.h>

using data::utf8;

namespace {

// The stream is built on the first call and lives until the process exits. Text is buffered until
// Qt::endl or until the stream is destroyed at exit, which is how the help text, printed without a
// Qt::endl, still reaches stdout.
QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

// Kept apart from out(), so that redirecting a command's result to a file leaves messages and
// notices on the terminal.
QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

// Unscoped, so that the command functions can return the values as plain int. BadArguments is
// returned only for a UsageError; errors from the work itself, and problems found by check, both
// give Failed.
enum ExitCode { Ok = 0, Failed = 1, BadArguments = 2 };

// A mistake in the command line: reported together with the usage (the command's own, when it has one).
struct UsageError {
    // Printed straight after "logdb: ", hence the lower-case first letter and the full stop at the
    // end.
    QString message;
    // Empty means main() points to --help instead. The default lets the throw sites write
    // UsageError{message} alone; runImport() fills this in on the way out.
    QString usage = {};
};

// What is left of a command's arguments once parsed. Options are keyed by their full name with the
// dashes, and an option given twice keeps its last value. A flag is stored with an empty value, so
// test for it with contains(), not by its value.
struct Arguments {
    QStringList positional;
    QMap<QString, QString> options;
};

// Positional arguments, the options named in `valueOptions` (each followed by its value) and the flags
// (kept with an empty value). "--" ends
// the options, so that a file whose name starts with '-' can still be named; "-5" is a (bad) number,
// not an option.
Arguments parseArguments(const QStringList& args, const QStringList& valueOptions,
                         const QStringList& flags = {})
{
    Arguments result;
    bool optionsEnded = false;
    // The index is also advanced inside the loop, when an option takes the next argument as its
    // value.
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString a = args[i];
        // --name=value as well as --name value.
        QString inlineValue;
        bool hasInlineValue = false;
        // The split is at the first "=" only, so --filter=a=b gives the option --filter and the
        // value "a=b". Arguments without a leading "--" are left whole, so a file name may contain
        // "=".
        if (!optionsEnded && a.startsWith(utf8("--")) && a.contains(QLatin1Char('='))) {
            inlineValue = a.section(QLatin1Char('='), 1);
            a = a.section(QLatin1Char('='), 0, 0);
            hasInlineValue = true;
        }
        // The first "--" is dropped; a second one is an ordinary positional argument, because the
        // options have already ended.
        if (!optionsEnded && a == utf8("--")) {
            // A lone "-" fails the size test and a "-5" the digit test, so both end up as
            // positional arguments. That way "generate log.mdb -5" is answered by the range check
            // on N rather than as an unknown option.
            optionsEnded = true;
        } else if (!optionsEnded && a.startsWith(QLatin1Char('-')) && a.size() > 1 && !a[1].isDigit()) {
            if (flags.contains(a)) {
                // Commands look only at whether a flag is present, so --replace=no would otherwise
                // switch replacing on.
                if (hasInlineValue)
                    throw UsageError{utf8("у параметра %1 не бывает значения.").arg(a)};
                result.options[a] = QString();
                continue;
            }
            if (!valueOptions.contains(a))
                throw UsageError{utf8("неизвестный параметр «%1».").arg(a)};
            if (hasInlineValue) {
                result.options[a] = inlineValue;
                continue;
            }
            // The next argument is taken as the value whatever it looks like, even with a leading
            // dash; only the end of the line counts as a missing value.
            if (i + 1 >= args.size())
                throw UsageError{utf8("после %1 нужно значение.").arg(a)};
            // Stepping over the value here keeps the loop from reading it again as a positional
            // argument or an option.
            result.options[a] = args[++i];
        } else {
            result.positional << a;
        }
    }
    return result;
}

// Checks that exactly the named positional arguments are there.
void expectPositional(const QString& command, const Arguments& a, const QStringList& names)
{
    // The number of arguments given is also the index of the first missing name: "generate
    // log.mdb" has one, so names[1], "N", is reported.
    if (a.positional.size() < names.size())
        throw UsageError{
            utf8("команде %1 не хватает аргумента %2.").arg(command, names[a.positional.size()])};
    if (a.positional.size() > names.size())
        throw UsageError{utf8("лишний аргумент «%1» у команды %2.").arg(a.positional[names.size()], command)};
    // The counts are equal by now, so first() exists as long as `names` is not empty; every caller
    // passes at least the file. An empty argument, such as an unset shell variable in quotes, is
    // stopped here before it is used as a path.
    if (a.positional.first().isEmpty())
        throw UsageError{utf8("имя файла у команды %1 пусто.").arg(command)};
}

// Like the other commands, this one reports success only after the work has returned; a failure
// leaves as an exception and main() turns it into a message and an exit code.
int runCreate(const QStringList& args)
{
    const Arguments a = parseArguments(args, {});
    expectPositional(utf8("create"), a, {utf8("ФАЙЛ")});
    exchange::createLog(a.positional[0]);
    out() << utf8("Создан пустой журнал %1.").arg(a.positional[0]) << Qt::endl;
    return Ok;
}

int runDemo(const QStringList& args)
{
    const Arguments a = parseArguments(args, {});
    expectPositional(utf8("demo"), a, {utf8("ФАЙЛ")});
    exchange::createDemoLog(a.positional[0]);
    out() << utf8("Создан журнал %1 с примерами наблюдений и фильтров.").arg(a.positional[0]) << Qt::endl;
    return Ok;
}

// The problems are this command's result, so they go to stdout, while the exit code lets a script
// tell a good file from a bad one without reading the text.
int runCheck(const QStringList& args)
{
    const Arguments a = parseArguments(args, {});
    expectPositional(utf8("check"), a, {utf8("ФАЙЛ")});
    const QStringList problems = data::checkLog(a.positional[0]);
    if (problems.isEmpty()) {
        out() << utf8("Файл в порядке.") << Qt::endl;
        return Ok;
    }
    out() << utf8("Неполадки в файле %1:").arg(a.positional[0]) << Qt::endl;
    // Each problem is taken by value because replace() changes it. The four spaces put its further
    // lines under the text that follows "  - ".
    for (QString p : problems)
        out() << utf8("  - ") << p.replace(QLatin1Char('\n'), utf8("\n    ")) << Qt::endl;
    return Failed;
}

int runUpgrade(const QStringList& args)
{
    const Arguments a = parseArguments(args, {});
    expectPositional(utf8("upgrade"), a, {utf8("ФАЙЛ")});
    // Filled by upgradeLog() beside its return value, and shown on stderr whichever of the two
    // results follows.
    QString notice;
    const bool upgraded = data::upgradeLog(a.positional[0], &notice);
    if (!notice.isEmpty())
        err() << notice << Qt::endl;
    // Both outcomes are a success, so running upgrade again on a current log still exits with 0.
    if (upgraded)
        out() << utf8("Журнал %1 обновлён до версии схемы %2.").arg(a.positional[0]).arg(data::kSchemaVersion)
              << Qt::endl;
    else
        out() << utf8("Журнал %1 уже в версии схемы %2.").arg(a.positional[0]).arg(data::kSchemaVersion)
              << Qt::endl;
    return Ok;
}

int runGenerate(const QStringList& args)
{
    const QString seedOption = utf8("--seed");
    const Arguments a = parseArguments(args, {seedOption});
    expectPositional(utf8("generate"), a, {utf8("ФАЙЛ"), utf8("N")});
    bool ok = false;
    const qint64 count = a.positional[1].toLongLong(&ok);
    // `ok` is false for text that is not a number and for one too large for 64 bits. Zero and the
    // maximum itself are accepted. The check comes before generateLog(), so a bad N creates no
    // file.
    if (!ok || count < 0 || count > exchange::kMaxGenerated)
        throw UsageError{utf8("число наблюдений N должно быть целым от 0 до %1, а указано «%2».")
                             .arg(exchange::kMaxGenerated)
                             .arg(a.positional[1])};
    uint64_t seed = exchange::kDefaultSeed;
    if (a.options.contains(seedOption)) {
        // The value is parsed as unsigned: "-3", an empty value and a number beyond 64 bits all
        // clear `ok` and are refused.
        seed = a.options[seedOption].toULongLong(&ok);
        if (!ok)
            throw UsageError{utf8("зерно --seed должно быть целым неотрицательным числом, а указано «%1».")
                                 .arg(a.options[seedOption])};
    }
    QElapsedTimer timer;
    timer.start();
    exchange::generateLog(a.positional[0], count, seed);
    // QString::number() always writes a point, so it is swapped for the sign of the default locale
    // set in main(): 1234 ms prints as 1.2, or as 1,2 where the locale uses a comma.
    out() << utf8("Создан журнал %1: наблюдений %2, зерно %3, за %4 с.")
                 .arg(a.positional[0])
                 .arg(count)
                 .arg(seed)
                 .arg(QString::number(double(timer.elapsed()) / 1000, 'f', 1)
                          .replace(QLatin1Char('.'), QLocale().decimalPoint()))
          << Qt::endl;
    return Ok;
}

// The target is optional here, so the positional arguments are checked by hand instead of through
// expectPositional(): one or two are allowed, and one alone needs --replace.
int runImport(const QStringList& args)
{
    const QString replaceOption = utf8("--replace");
    // Declared outside the try block so that the handler can pass it to importUsage(). It is still
    // empty when parseArguments() itself threw.
    QString source;
    try {
        const Arguments a = parseArguments(args, {}, {replaceOption});
        // value(0) gives an empty string when there is no argument, so a missing name and an empty
        // one meet the same check below.
        source = a.positional.value(0);
        const bool replace = a.options.contains(replaceOption);
        if (source.isEmpty())
            throw UsageError{utf8("не указан старый файл журнала.")};
        if (a.positional.size() > 2)
            throw UsageError{utf8("лишний аргумент «%1».").arg(a.positional[2])};
        if (a.positional.size() == 1 && !replace)
            throw UsageError{
                utf8("укажите, куда записать журнал: новый файл или --replace, чтобы перевести %1 на месте.")
                    .arg(source)};
        // The qualified name matters: it calls the import command proper, not this function again.
        // With only the source given, the target passed on is empty, which the check above allows
        // only together with --replace.
        logtool::runImport(source, a.positional.value(1), replace);
    } catch (UsageError& e) {
        // Caught by reference, so the usage is added to the exception in flight and the bare throw
        // sends that same object on to main().
        e.usage = logtool::importUsage(source);
        throw;
    }
    return Ok;
}

// The format named by --format; without it, `found` (from the file's content or the name's extension).
exchange::Format formatOption(const Arguments& a, const QStringList& allowed,
                              std::optional<exchange::Format> found)
{
    const QString option = utf8("--format");
    if (!a.options.contains(option)) {
        if (found)
            return *found;
        // Only export can get here, when the extension tells nothing; add always passes the format
        // it found in the file.
        throw UsageError{utf8("по имени файла формат не понять; укажите его: --format %1.")
                             .arg(allowed.join(QLatin1Char('|')))};
    }
    // Two mistakes share one message: a name that is no format at all, and a real format that this
    // command does not take. By the usage table, adif is for export only and eibi for add only.
    const std::optional<exchange::Format> f = exchange::formatByName(a.options[option]);
    if (!f || !allowed.contains(exchange::formatName(*f)))
        throw UsageError{
            utf8("формат «%1» не подходит; можно: %2.").arg(a.options[option], allowed.join(utf8(", ")))};
    return *f;
}

int runExport(const QStringList& args)
{
    const Arguments a = parseArguments(args, {utf8("--format"), utf8("--filter")});
    expectPositional(utf8("export"), a, {utf8("ЖУРНАЛ"), utf8("ФАЙЛ")});
    logtool::ExportRequest r;
    r.log = a.positional[0];
    r.out = a.positional[1];
    // Only the name of the output is consulted, since export writes a new file; an explicit
    // --format wins over the extension.
    r.format = formatOption(a, exchange::writableFormatNames(), exchange::formatForExtension(r.out));
    r.filter = a.options.value(utf8("--filter"));
    logtool::exportRecords(r, out(), err());
    return Ok;
}

int runAdd(const QStringList& args)
{
    const Arguments a =
        parseArguments(args, {utf8("--format")}, {utf8("--dry-run"), utf8("--with-duplicates")});
    expectPositional(utf8("add"), a, {utf8("ЖУРНАЛ"), utf8("ФАЙЛ")});
    logtool::AddRequest r;
    r.log = a.positional[0];
    r.in = a.positional[1];
    // The content is examined even when --format is given, because the handler below needs to know
    // what the file really holds.
    const exchange::Format found = exchange::formatOfFile(r.in);
    r.format = formatOption(a, exchange::readableFormatNames(), found);
    r.dryRun = a.options.contains(utf8("--dry-run"));
    r.withDuplicates = a.options.contains(utf8("--with-duplicates"));
    try {
        logtool::addRecords(r, out(), err());
    } catch (const exchange::ExchangeError& e) {
        // The format was chosen over what the file holds: the message says what it holds.
        const QString note = exchange::formatFoundNote(r.format, found);
        // With nothing to add, the original exception goes on untouched; otherwise a new one
        // carries both sentences, and main() prints them on one line.
        if (note.isEmpty())
            throw;
        throw exchange::ExchangeError(e.message() + QLatin1Char(' ') + note);
    }
    return Ok;
}

// The texts are UTF-8 literals, turned into QString with utf8() where they are used.
struct Command {
    const char* name;
    const char* synopsis;
    // Further lines carry their own six-space indent, matching the one usage() puts before the
    // first line.
    const char* summary;
    // Receives the arguments after the command's name, so positional[0] is the first file, and
    // returns the exit code.
    int (*run)(const QStringList& args);
};

// One entry per subcommand; the usage text is made from this table.
const Command kCommands[] = {
    {"create", "create ФАЙЛ",
     "пустой журнал: таблицы, единица частоты «МГц», списки видов модуляции\n"
     "      и типов сигнала, фильтр «Все»",
     runCreate},
    {"demo", "demo ФАЙЛ",
     "то же и несколько десятков примеров наблюдений (от ДВ до СВЧ)\n"
     "      с полезными фильтрами",
     runDemo},
    {"check", "check ФАЙЛ",
     "проверить журнал так, как его открывает программа: таблицы, столбцы,\n"
     "      строка freq_in, целостность файла, условия фильтров; файл не меняется",
     runCheck},
    {"upgrade", "upgrade ФАЙЛ",
     "перевести журнал прежней версии схемы на нынешнюю: индексы списка\n"
     "      строятся заново, недостающая таблица времени в эфире (schedule)\n"
     "      создаётся, одной транзакцией; записи не меняются",
     runUpgrade},
    {"generate", "generate ФАЙЛ N [--seed S]",
     "журнал из N случайных наблюдений для замеров скорости;\n"
     "      одно и то же зерно S (по умолчанию 1) даёт один и тот же файл",
     runGenerate},
    {"import", "import СТАРЫЙ.mdb [НОВЫЙ_ФАЙЛ] [--replace]",
     "перенести журнал старой версии программы (файл Access/Jet) в новый файл;\n"
     "      с --replace без НОВОГО_ФАЙЛА — перевести на месте, старый станет «СТАРЫЙ (Access).mdb»",
     runImport},
    {"export", "export ЖУРНАЛ ФАЙЛ [--format csv|xlsx|sdrpp|sdrsharp|gqrx|chirp|adif] [--filter ИМЯ]",
     "записать в новый файл записи, которые пропускает сохранённый фильтр (по умолчанию все),\n"
     "      в порядке списка: таблица CSV или XLSX, закладки SDR++, SDR#, Gqrx, память CHIRP;\n"
     "      adif — приёмы этих записей (ADIF, SWL), одна запись ADIF на приём;\n"
     "      без --format формат — по расширению: .csv, .xlsx, .json (SDR++), .xml (SDR#), .adi (ADIF)",
     runExport},
    {"add",
     "add ЖУРНАЛ ФАЙЛ [--format csv|xlsx|sdrpp|sdrsharp|gqrx|chirp|eibi] [--dry-run] [--with-duplicates]",
     "добавить в журнал записи из файла (и из расписания EiBi) одной транзакцией; записи, которые\n"
     "      журнал уже хранит (равные во всём, что хранит формат), пропускаются и считаются; --dry-run\n"
     "      только показывает; формат определяется по содержимому файла, --format его заменяет",
     runAdd},
};

QString usage()
{
    QString text = utf8("logdb — создание и проверка файла журнала радионаблюдений (log.mdb).\n\n"
                        "Использование:\n");
    // A command added to the table appears in the help by itself. --version and --help are written
    // out below because run() handles them before it looks at the table.
    for (const Command& c : kCommands)
        text += utf8("  logdb %1\n      %2\n").arg(utf8(c.synopsis), utf8(c.summary));
    text += utf8("  logdb --version\n      показать версию программы\n"
                 "  logdb --help\n      показать эту справку\n\n"
                 "Команды create, demo, generate и export никогда не перезаписывают существующий файл.\n"
                 "Значение параметра пишется через пробел или через «=»: --format csv, --format=csv.\n"
                 "Код возврата: 0 — успешно; 1 — ошибка или неполадки в файле; 2 — неверные аргументы.\n");
    return text;
}

int run(const QStringList& args)
{
    if (args.isEmpty())
        throw UsageError{utf8("не указана команда.")};
    // Help is looked for anywhere in the line and before any command starts, so "logdb import
    // old.mdb --help" prints the text and touches no file.
    if (args.contains(utf8("--help")) || args.contains(utf8("-h"))) {
        out() << usage();
        return Ok;
    }
    // Unlike --help, this counts only in first place; after a command it is left to that command's
    // own parser.
    if (args.first() == utf8("--version")) {
        // Joined at compile time, so RADIOLOG_VERSION has to be defined as a string literal.
        out() << utf8("logdb " RADIOLOG_VERSION) << Qt::endl;
        return Ok;
    }
    for (const Command& c : kCommands) {
        if (args.first() == utf8(c.name))
            return c.run(args.mid(1));
    }
    throw UsageError{utf8("неизвестная команда «%1».").arg(args.first())};
}

} // namespace

// The order of the set-up matters: sqlite3_config() is accepted only before the library is
// initialised, so it must precede the first opening of a log, and the default locale must be set
// before a command formats anything. Every command then runs inside the one try block, which maps
// exceptions to exit codes.
int main(int argc, char* argv[])
{
    // A limit on the size of files (ulimit -f) then fails the write with EFBIG, which is said in words,
    // instead of killing the process half way through a copy.
    std::signal(SIGXFSZ, SIG_IGN);
    // The engine's count of memory in use takes one lock for the whole process on every allocation: the
    // export's readers in their threads would wait on it by turns.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // QCoreApplication sets the C library's locale from the environment; what is printed for a person
    // follows the locale as the windows do, while every file is written the same in any locale.
    QCoreApplication app(argc, argv);
    QLocale::setDefault(data::programLocale());
    try {
        // The first argument is the program's own name and is dropped, so that run() sees the
        // command first.
        return run(app.arguments().mid(1));
    } catch (const UsageError& e) {
        // One line, and where the whole help is; a command with a usage of its own shows that.
        err() << utf8("logdb: ") << e.message << Qt::endl;
        if (e.usage.isEmpty())
            err() << utf8("Справка: logdb --help") << Qt::endl;
        else
            err() << Qt::endl << e.usage;
        // The other handlers do not return; they fall through to Failed at the end, which keeps 2
        // for mistakes in the command line alone.
        return BadArguments;
    } catch (const exchange::ExchangeError& e) {
        err() << utf8("logdb: ") << e.message() << Qt::endl;
    } catch (const data::DbError& e) {
        err() << utf8("logdb: ") << e.message() << Qt::endl;
    } catch (const std::bad_alloc&) {
        err() << utf8("logdb: не хватило памяти, и команда была прервана.") << Qt::endl;
    }
    return Failed;
}
