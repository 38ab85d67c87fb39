/*
 * Creates a new file under a provisional path and gives it its real name only on commit(). The
 * constructor first refuses unsuitable targets, then opens an unnamed file for a list or falls
 * back to a named temporary; a log goes straight to the temporary. The caller writes through
 * tempPath() and then calls commit(), which links or moves the file into place. Refusals and
 * failures come out as ExchangeError with a message for the user.
 */
#include "outputfile.h"

#include "exchangeerror.h"
#include "ownnames.h"
#include "utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace exchange {

using data::utf8;

namespace {

// The words that differ between a list and a log.
struct Wording {
    // The placeholders differ in order: exists and appeared take the file as %1 and the folder as
    // %2, noFolder the other way round.
    const char* exists;
    const char* noFolder;
    const char* appeared;
};

const Wording& wording(OutputFile::Content content)
{
    static const Wording list{
        "Файл %1 уже существует в папке %2. logdb никогда не перезаписывает файлы: укажите другое имя или "
        "сначала переименуйте старый файл.",
        "Папка %1 не существует: записать в ней файл %2 нельзя.",
        "Файл %1 появился в папке %2, пока шла запись; он не тронут, а новый файл не записан."};
    static const Wording log{
        "Файл %1 уже существует в папке %2. logdb никогда не перезаписывает журнал: укажите другое имя или "
        "сначала переименуйте старый файл.",
        "Папка %1 не существует: создать в ней журнал %2 нельзя.",
        "Файл %1 появился в папке %2, пока создавался журнал; он не тронут, а новый журнал не записан."};
    return content == OutputFile::Content::Log ? log : list;
}

} // namespace

const QString& OutputFile::checked(const QString& path, Content content)
{
    const QFileInfo target(path);
    // "adir/" names no file at all: its name would read as empty.
    if (target.isDir() || target.fileName().isEmpty())
        throw ExchangeError(utf8("%1 — это папка, а не имя файла: укажите после неё имя нового файла.")
                                .arg(QDir::toNativeSeparators(target.absoluteFilePath())));
    if (const QString refusal = data::ownNameRefusal(path); !refusal.isEmpty())
        throw ExchangeError(refusal);
    // exists() follows links, so a link whose target is gone reads as absent; isSymLink() catches
    // that name as taken too.
    if (target.exists() || target.isSymLink())
        throw ExchangeError(utf8(wording(content).exists).arg(target.fileName(), data::nativeFolder(path)));
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        throw ExchangeError(utf8(wording(content).noFolder)
                                .arg(QDir::toNativeSeparators(folder.absoluteFilePath()), target.fileName()));
    return path;
}

namespace {

// An unnamed file in the target's folder, or -1 where the file system makes none (or /proc, through which
// the writers open it, is not there).
int openUnnamed(const QString& target)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    // O_TMPFILE takes the folder, not a file name. O_EXCL must stay out of the flags, since it
    // would forbid linking the file in later.
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    if (::access(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), W_OK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// The checks run in the initialiser list, so a refused path throws before any file is created.
OutputFile::OutputFile(const QString& path, Content content)
    : m_path(checked(path, content)), m_content(content)
{
    if (content == Content::List)
        m_unnamed = openUnnamed(path);
    if (m_unnamed >= 0) {
        // The path holds only within this process and while m_unnamed stays open.
        m_tempPath = QStringLiteral("/proc/self/fd/%1").arg(m_unnamed);
    } else {
        m_named.emplace(path, QStringLiteral(".tmp"));
        m_tempPath = m_named->path();
    }
}

OutputFile::~OutputFile()
{
    // Without a link, the unnamed file vanishes once its last descriptor is closed; after commit()
    // the linked name keeps it.
    if (m_unnamed >= 0)
        ::close(m_unnamed);
}

void OutputFile::refuseCommit() const
{
    // The reason is taken from errno, so nothing that could change it may come between the failed
    // call and this function.
    if (errno == EEXIST)
        throw ExchangeError(
            utf8(wording(m_content).appeared).arg(QFileInfo(m_path).fileName(), data::nativeFolder(m_path)));
    throw ExchangeError(
        QStringLiteral("Не удалось записать файл %1 в папке %2: %3.")
            .arg(QFileInfo(m_path).fileName(), data::nativeFolder(m_path), data::errnoText()));
}

// Call it once, after the writers have flushed: a second link would meet the first one's name and
// be refused. The fsync precedes the link so that the name does not reach a file whose data is
// still unwritten. AT_SYMLINK_FOLLOW is needed because the /proc path is itself a symbolic link.
void OutputFile::commit()
{
    if (m_named) {
        if (!m_named->moveTo(m_path))
            refuseCommit();
        return;
    }
    // The link fails on an existing name, so nothing is ever overwritten.
    if (::fsync(m_unnamed) != 0 || ::linkat(AT_FDCWD, QFile::encodeName(m_tempPath).constData(), AT_FDCWD,
                                            QFile::encodeName(m_path).constData(), AT_SYMLINK_FOLLOW) != 0)
        refuseCommit();
    // The new name is an entry in the folder, which the fsync of the file need not cover.
    data::syncPath(QFileInfo(m_path).absolutePath(), true);
}

} // namespace exchange
