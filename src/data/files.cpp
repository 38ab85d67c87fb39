/*
 * Tells what a path or a file's first bytes are, and creates and renames files without overwriting
 * anything unless asked to. TemporaryFile builds on the rest: it reserves a new name beside the
 * target, the content is written there by path, and moveTo() syncs it and puts it in place. A file
 * that was never moved is deleted with its object. Failures of the system calls are left in errno,
 * which errnoText() puts into words.
 */
#include "files.h"

#include "dberror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace data {

QString nativeFolder(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

PathKind pathKind(const QString& path)
{
    struct stat st {};
    // Any failure counts as missing, a folder that may not be searched included.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return PathKind::Missing;
    if (S_ISREG(st.st_mode))
        return PathKind::Regular;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    if (S_ISFIFO(st.st_mode))
        return PathKind::Fifo;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return PathKind::Device;
    if (S_ISSOCK(st.st_mode))
        return PathKind::Socket;
    return PathKind::Other;
}

QString pathKindWords(PathKind kind)
{
    switch (kind) {
    case PathKind::Folder:
        return QStringLiteral("папка");
    case PathKind::Fifo:
        return QStringLiteral("канал (FIFO)");
    case PathKind::Device:
        return QStringLiteral("устройство");
    case PathKind::Socket:
        return QStringLiteral("сокет");
    case PathKind::Missing:
    case PathKind::Regular:
    case PathKind::Other:
        break;
    }
    return QStringLiteral("не обычный файл");
}

QString unusedName(const QString& base)
{
    QString name = base;
    // For "a" it tries "a", then "a-2", "a-3" and so on. exists() follows links and is false for a
    // dangling one, hence the second test. The name is not reserved, so whoever uses it must still
    // refuse to overwrite.
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + QStringLiteral("-%1").arg(n);
    return name;
}

FileKind fileKind(const QByteArray& head)
{
    if (head.isEmpty())
        return FileKind::Empty;
    // The zero byte is part of the signature, which makes 16 bytes in all.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return FileKind::Sqlite;
    // Jet and its successor ACE write their signature at offset 4; Jet's version byte tells 3 from 4.
    const QByteArray sig = head.mid(4, 15);
    // A head too short to hold the version byte at 0x14 is taken for Jet 4.
    if (sig == QByteArrayLiteral("Standard Jet DB"))
        return head.size() > 0x14 && head[0x14] == 0 ? FileKind::Jet3 : FileKind::Jet4;
    if (sig == QByteArrayLiteral("Standard ACE DB"))
        return FileKind::Ace;
    return FileKind::Other;
}

bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two codes lead to the other way of renaming. Any other, such as EEXIST, is the
    // final answer, and errno is left as it is for the message.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that flag: a hard link fails on an existing name just the same.
    if (::link(a.constData(), b.constData()) != 0)
        return false;
    ::unlink(a.constData());
    return true;
}

void syncPath(const QString& path, bool folder)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    // Best effort: a path that cannot be opened or synced is passed over, and the caller is not
    // told.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString errnoText()
{
    // Call it straight after the failure, as any later system call may change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

TemporaryFile::TemporaryFile(const QString& target, const QString& suffix)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    // O_EXCL makes sure no one else owns the name.
    for (int attempt = 0; attempt < 16 && m_path.isEmpty(); ++attempt) {
        // In the target's own folder, so that the final rename stays within one file system. The
        // random number is padded to 16 hex digits: for "log.mdb" and the number 255 the name is
        // ".log.mdb.00000000000000ff" and the suffix.
        const QString candidate =
            folder + QStringLiteral("/.") + info.fileName() +
            QStringLiteral(".%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')) +
            suffix;
        const int fd =
            ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            // Set only once the file exists, which also ends the loop. A taken name leads to
            // another try, up to 16; any other error would come back each time, so it throws at
            // once.
            m_path = candidate;
        } else if (errno != EEXIST) {
            throw DbError(QStringLiteral("Не удалось создать файл в папке %1: %2. Проверьте права на папку.")
                              .arg(QDir::toNativeSeparators(folder), errnoText()));
        }
    }
    if (m_path.isEmpty())
        throw DbError(QStringLiteral("Не удалось подобрать временное имя файла в папке %1.")
                          .arg(QDir::toNativeSeparators(folder)));
}

TemporaryFile::~TemporaryFile()
{
    if (m_kept)
        return;
    QFile::remove(m_path);
    // The engine names its rollback journal this way, and one may remain if writing a database
    // here was cut short.
    QFile::remove(m_path + QStringLiteral("-journal"));
}

bool TemporaryFile::moveTo(const QString& target, bool replace)
{
    // The content must reach the disk before the name does, or a power cut could leave the
    // target's name on an incomplete file.
    syncPath(m_path);
    const bool moved = replace ? std::rename(QFile::encodeName(m_path).constData(),
                                             QFile::encodeName(target).constData()) == 0
                               : renameNoReplace(m_path, target);
    if (!moved)
        return false;
    // Set only after success: when the move fails, the file stays owned and the destructor removes
    // it.
    m_kept = true;
    // The new name is an entry in the folder, which needs a sync of its own to last through a
    // power cut.
    syncPath(QFileInfo(target).absolutePath(), true);
    return true;
}

} // namespace data
