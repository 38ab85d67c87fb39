#pragma once

// Files as the program and its tool handle them: what a file holds by its first bytes, the folder a
// message names, and new files that appear whole or not at all.

#include <QByteArray>
#include <QString>

namespace data {

// The folder of `path` as the user's system writes it, for messages.
QString nativeFolder(const QString& path);

// What a name in the file system leads to, following links, found without opening it: opening a FIFO
// waits for a writer that never comes, and a device gives bytes without end.
// Loop: a link that leads round to itself, through other links or not, and never to a file.
enum class PathKind { Missing, Regular, Folder, Fifo, Device, Socket, Loop, Other };
PathKind pathKind(const QString& path);
// The words for a kind that is not a regular file or a folder, such as «канал (FIFO)».
QString pathKindWords(PathKind kind);

enum class FileKind { Sqlite, Jet3, Jet4, Ace, Empty, Other };
// What a file is by its first 32 bytes (fewer for a short file).
FileKind fileKind(const QByteArray& head);

// `base`, or `base-2`, `base-3`… : the first of them that names nothing yet (not even a broken link).
QString unusedName(const QString& base);

// Renames without ever replacing an existing file; false with errno set (EEXIST when `to` exists).
bool renameNoReplace(const QString& from, const QString& to);

// A new file under a hidden, unique name beside `target`, removed (with any rollback journal beside it)
// unless moved into place: a failure on the way leaves nothing behind, and the target name stays free
// until the file is complete. Throws DbError when the folder takes no new file. The file is locked while
// its process lives; one left by a process that was killed is removed by the next one made for the same
// target.
class TemporaryFile {
public:
    TemporaryFile(const QString& target, const QString& suffix);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const QString& path() const { return m_path; }

    // Writes the file to disk and renames it to `target`, an existing one only with `replace`. False with
    // errno set when the rename fails (EEXIST: the target appeared meanwhile); the file is then still
    // removed at the end.
    bool moveTo(const QString& target, bool replace = false);
    // Leaves the file where it is when this object goes.
    void keep() { m_kept = true; }

private:
    QString m_path;
    int m_lock = -1;
    bool m_kept = false;
};

// Removes a temporary left by a process that is gone (with any journal beside it): false, and nothing
// removed, while the process that made it holds its lock.
bool removeAbandonedTemporary(const QString& path);

// Writes a file, or a folder's entries, to disk.
void syncPath(const QString& path, bool folder = false);

// The system's words for errno (our own for a full disk and the like, which a user must act on).
QString errnoText();
QString errnoText(int error);

} // namespace data
