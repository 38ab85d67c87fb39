/*
 * Classifies paths and file heads, and creates new files that reach their final name only when
 * complete. TemporaryFile first sweeps leftovers for the same target, then creates a randomly
 * named file and holds an flock on it for its whole life. That lock is the shared signal between
 * processes: removeAbandonedTemporary() deletes a file only if it can take the lock itself. The
 * writer fills path() and then calls moveTo(), which syncs, renames and syncs the folder; without
 * that or keep(), the destructor removes the file.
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
#include <sys/file.h>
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
    // stat() follows links, so a link is judged by what it leads to, and a circular one fails with
    // ELOOP. Other failures, such as a folder that may not be searched, count as Missing.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ELOOP ? PathKind::Loop : PathKind::Missing;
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
    case PathKind::Loop:
        return QStringLiteral("ссылка, которая ведёт по кругу (на себя же или через другие ссылки)");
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
    // exists() follows links and answers no for a broken one, hence the second test. With log and
    // log-2 taken, the result is log-3.
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + QStringLiteral("-%1").arg(n);
    return name;
}

FileKind fileKind(const QByteArray& head)
{
    if (head.isEmpty())
        return FileKind::Empty;
    // The explicit zero byte belongs to the signature, which makes the comparison 16 bytes long.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return FileKind::Sqlite;
    // Jet and its successor ACE write their signature at offset 4; Jet's version byte tells 3 from 4.
    const QByteArray sig = head.mid(4, 15);
    // A head that ends before offset 0x14 has no version byte to read and counts as Jet4.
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
    // Only these two errors lead to the fallback; others, EEXIST included, are left in errno for
    // the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that flag: a hard link fails on an existing name just the same.
    if (::link(a.constData(), b.constData()) != 0)
        return false;
    ::unlink(a.constData());
    return true;
}

// A folder needs its own sync because a created or renamed entry is recorded there, not in the
// file. A path that cannot be opened is passed over silently.
void syncPath(const QString& path, bool folder)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Must be called before anything else that can change errno.
QString errnoText()
{
    return errnoText(errno);
}

QString errnoText(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("на диске не осталось места");
    case EDQUOT:
        return QStringLiteral("исчерпана квота на диске");
    case EFBIG:
        return QStringLiteral("файл стал больше, чем разрешено");
    case EIO:
        return QStringLiteral("ошибка чтения или записи на диске");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace {

// Whether `name` is one of TemporaryFile's names for `target`: ".target.<16 hex digits><suffix>".
bool isTemporaryName(const QString& name, const QString& prefix, const QString& suffix)
{
    // The exact length stops prefix and suffix from overlapping and leaves just the 16 digits
    // between them. For target log.mdb and suffix .tmp it is 9 + 16 + 4 = 29.
    if (!name.startsWith(prefix) || !name.endsWith(suffix) ||
        name.size() != prefix.size() + 16 + suffix.size())
        return false;
    for (const QChar c : QStringView(name).mid(prefix.size(), 16)) {
        if (!c.isDigit() && (c < QLatin1Char('a') || c > QLatin1Char('f')))
            return false;
    }
    return true;
}

// Removes the temporaries for the same target whose process is gone: a live one holds its lock.
void removeAbandoned(const QString& folder, const QString& prefix, const QString& suffix)
{
    // The names begin with a dot, so QDir::Hidden is needed to list them. The filter is only a
    // first sieve, as a target name holding * or [ would act as a pattern; isTemporaryName()
    // decides.
    const QStringList names =
        QDir(folder).entryList({prefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!isTemporaryName(name, prefix, suffix))
            continue;
        removeAbandonedTemporary(folder + QLatin1Char('/') + name);
    }
}

} // namespace

bool removeAbandonedTemporary(const QString& path)
{
    // O_NOFOLLOW makes the open fail on a symbolic link, so a link under such a name is left
    // alone.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // LOCK_NB makes this fail at once instead of waiting while the owner lives. The system drops a
    // process's lock when it ends, however it ends.
    const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (abandoned) {
        // The journal goes first: if this process stops between the two, the main file is still
        // there for a later sweep to find, whereas a journal alone would not match the name
        // pattern.
        QFile::remove(path + QStringLiteral("-journal"));
        QFile::remove(path);
    }
    ::close(fd);
    return abandoned;
}

TemporaryFile::TemporaryFile(const QString& target, const QString& suffix)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    const QString prefix = QStringLiteral(".") + info.fileName() + QStringLiteral(".");
    removeAbandoned(folder, prefix, suffix);
    // O_EXCL makes sure no one else owns the name.
    for (int attempt = 0; attempt < 16 && m_path.isEmpty(); ++attempt) {
        // Padding to 16 lowercase hex digits keeps the name recognizable to isTemporaryName():
        // 0xab becomes 00000000000000ab.
        const QString candidate =
            folder + QLatin1Char('/') + prefix +
            QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')) +
            suffix;
        const QByteArray name = QFile::encodeName(candidate);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // A taken name is worth another try; any other error would most likely repeat, so it
            // is reported at once.
            if (errno != EEXIST)
                throw DbError(
                    QStringLiteral("Не удалось создать файл в папке %1: %2. Проверьте права на папку.")
                        .arg(QDir::toNativeSeparators(folder), errnoText()));
            continue;
        }
        // Another command sweeping this folder may have taken the name between the open and the lock.
        struct stat mine = {}, there = {};
        // The flock waits for a sweeper that holds the file. Matching inode and device then prove
        // that the name still leads to the file locked here, not to nothing or to a newer one.
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &mine) == 0 && ::stat(name.constData(), &there) == 0 &&
            mine.st_ino == there.st_ino && mine.st_dev == there.st_dev) {
            m_lock = fd;
            m_path = candidate;
        } else {
            ::close(fd);
        }
    }
    if (m_path.isEmpty())
        throw DbError(QStringLiteral("Не удалось подобрать временное имя файла в папке %1.")
                          .arg(QDir::toNativeSeparators(folder)));
}

TemporaryFile::~TemporaryFile()
{
    // The lock is released only after the removal, so no sweeper acts on the file in the meantime.
    if (!m_kept) {
        QFile::remove(m_path);
        QFile::remove(m_path + QStringLiteral("-journal"));
    }
    if (m_lock >= 0)
        ::close(m_lock);
}

bool TemporaryFile::moveTo(const QString& target, bool replace)
{
    // The contents go to disk before the rename, or a crash could leave the target name on an
    // incomplete file.
    syncPath(m_path);
    const bool moved = replace ? std::rename(QFile::encodeName(m_path).constData(),
                                             QFile::encodeName(target).constData()) == 0
                               : renameNoReplace(m_path, target);
    if (!moved)
        return false;
    // From here the destructor must not delete anything; the lock stays on the moved file until
    // this object goes.
    m_kept = true;
    syncPath(QFileInfo(target).absolutePath(), true);
    return true;
}

} // namespace data
