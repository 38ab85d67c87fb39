/*
 * Deals with a write-ahead log lying beside a database file before the engine can apply it.
 * findWalFiles() takes a snapshot of what is there, and the snapshot goes to keepStrayWal(), which
 * moves or copies files, or to walFindings(), which only describes them. Neither looks at the disk
 * again to see what is present, so the snapshot must be fresh. keepStrayWal() has to finish before
 * the engine's first read, since that read is what applies the file.
 */
#include "straywal.h"

#include "dberror.h"
#include "files.h"
#include "toolcommand.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace data {

namespace {

// The kind comes from stat, which opens nothing, so the check itself cannot hang on a FIFO. Links
// are followed: one to a regular file passes, and one that leads nowhere counts as missing.
void requireRegular(const QString& path)
{
    const PathKind kind = pathKind(path);
    if (kind == PathKind::Missing || kind == PathKind::Regular)
        return;
    const QFileInfo info(path);
    throw DbError(QStringLiteral("Рядом с журналом наблюдений в папке %1 лежит %2 — не обычный файл, а %3. "
                                 "Программа не открывает журнал, пока он там: движок базы данных "
                                 "читает этот служебный файл. Уберите %2 из папки.")
                      .arg(nativeFolder(path), info.fileName(), pathKindWords(kind)));
}

QString stamp()
{
    // Local time to the second, with no character that is awkward in a file name. Two calls within
    // a second give the same text, so the names built from it still go through unusedName().
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString name(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

WalFiles findWalFiles(const QString& path, const QByteArray& head)
{
    // Checked before anything else, so a caller that gets a result knows that none of the three is
    // a pipe, a folder or a device.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        requireRegular(path + QLatin1String(suffix));
    WalFiles found;
    found.path = path;
    // Byte 19 is the last one needed, hence at least 20 bytes. A shorter head, such as that of an
    // empty file, counts as not in WAL mode.
    found.walMode = head.size() >= 20 && head[18] == 2 && head[19] == 2;
    const QFileInfo wal(path + QStringLiteral("-wal"));
    found.wal = wal.exists();
    found.walSize = found.wal ? wal.size() : 0;
    found.shm = QFileInfo::exists(path + QStringLiteral("-shm"));
    return found;
}

QString keepStrayWal(const WalFiles& found)
{
    const QString wal = found.path + QStringLiteral("-wal");
    const QString shm = found.path + QStringLiteral("-shm");
    const QString log = name(found.path);
    const QString folder = nativeFolder(found.path);
    if (!found.walMode) {
        if (!found.wal)
            return {}; // a -shm alone is never read by a file in rollback mode
        // One tag for both files, so that the pair can be recognised later. "log.mdb-wal" becomes
        // "log.mdb-wal.not-applied-" and the time, a name the engine does not look for.
        const QString tag = QStringLiteral(".not-applied-") + stamp();
        const QString walAside = unusedName(wal + tag);
        const QString shmAside = unusedName(shm + tag);
        // The -shm is tried only after the -wal has moved, so errno in the message belongs to the
        // rename that failed. If that was the -shm, the -wal already lies under its new name.
        if (!renameNoReplace(wal, walAside) || (found.shm && !renameNoReplace(shm, shmAside)))
            throw DbError(QStringLiteral("Рядом с журналом наблюдений %1 в папке %2 лежит файл WAL %1-wal, "
                                         "хотя сам журнал не в режиме WAL: этот файл не от него, и движок "
                                         "базы данных заменил бы им записи журнала. Отложить его в сторону "
                                         "не удалось (%3). Журнал не открыт и не изменён. Уберите %1-wal "
                                         "и %1-shm из папки и откройте журнал снова.")
                              .arg(log, folder, errnoText()));
        // All values go into one arg() call, which fills the places in a single pass: a "%2"
        // inside a file name is not taken for a place of the text.
        return QStringLiteral("Рядом с журналом наблюдений %1 лежал файл WAL %1-wal, хотя сам журнал не в "
                              "режиме WAL (программа этот режим не включает): файл попал сюда от другого "
                              "журнала или из копии, и движок базы данных заменил бы им записи журнала. "
                              "Программа его не применила и отложила в папке %2 под именем %3%4. Журнал "
                              "открыт со своими записями. Если отложенный файл не нужен, его можно удалить.")
            .arg(log, folder, name(walAside),
                 found.shm ? QStringLiteral(" (и %1 под именем %2)")
                                 .arg(log + QStringLiteral("-shm"), name(shmAside))
                           : QString());
    }
    // Covers a missing -wal too, as its size is then recorded as 0.
    if (found.walSize == 0)
        return {}; // nothing in it to apply
    // The file's own WAL, or one copied in from another file in WAL mode: the engine cannot tell, so copies
    // come first, as for a journal rolled back.
    const QString tag = QStringLiteral(".before-wal-") + stamp();
    QStringList copies;
    // The database file is copied along with the -wal because applying the log writes into it; the
    // -wal alone could not bring the old records back.
    for (const QString& from : {found.path, wal, shm}) {
        // Copying an absent file would fail and be taken for a full disk or missing rights.
        if (from == shm && !found.shm)
            continue;
        const QString to = unusedName(from + tag);
        if (!QFile::copy(from, to)) {
            // All copies or none: those already made are removed, so that a refused opening leaves
            // no partial set behind.
            for (const QString& made : copies)
                QFile::remove(made);
            throw DbError(QStringLiteral("Журнал наблюдений %1 в папке %2 в режиме WAL, и рядом лежит его "
                                         "файл WAL %1-wal. Прежде чем движок базы данных применит его, "
                                         "программа сохраняет копии, но сохранить их не удалось (нет места "
                                         "или прав на папку). Журнал не открыт и не изменён.")
                              .arg(log, folder));
        }
        copies << to;
    }
    QString list;
    for (const QString& copy : copies)
        list += QStringLiteral("\n    ") + name(copy);
    // The words speak of the log as already applied, though the engine has yet to do it: they
    // become true only when the caller goes on to open the file.
    return QStringLiteral(
               "Журнал наблюдений %1 в режиме WAL (его перевела в этот режим другая программа), "
               "и рядом лежал файл WAL %1-wal с записями, которых ещё нет в самом файле. Движок "
               "базы данных применил его. Если файл WAL попал сюда от другого журнала, записи "
               "журнала теперь чужие: прежде чем его применить, программа сохранила в папке %2 "
               "копии:%3\nЕсли в журнале не те записи, закройте программу и верните копии на место "
               "под именами %1, %1-wal и %1-shm. Если всё в порядке, копии можно удалить.")
        .arg(log, folder, list);
}

// The WAL mode finding stands by itself, while the two about the -wal exclude each other. A file
// in WAL mode with a 4096-byte -wal gives two findings, with an empty -wal one; a lone -shm beside
// a file in rollback mode gives none.
QStringList walFindings(const WalFiles& found)
{
    const QString log = name(found.path);
    QStringList findings;
    if (found.walMode)
        findings << QStringLiteral(
                        "файл в режиме WAL (его перевела в этот режим другая программа): программа "
                        "ведёт журнал в обычном режиме, потому что на сетевых папках WAL не "
                        "работает. Вернуть обычный режим: sqlite3 %1 \"pragma journal_mode=delete\"")
                        .arg(shellWord(log));
    // Size does not matter here, unlike below: keepStrayWal() moves even an empty stray -wal
    // aside.
    if (found.wal && !found.walMode)
        findings << QStringLiteral(
                        "рядом лежит файл WAL %1-wal (%2 байт), хотя сам файл не в режиме WAL: он не "
                        "от этого журнала. logdb check его не применяет и проверил только сам "
                        "файл; программа при открытии отложит %1-wal в сторону, не применяя")
                        .arg(log)
                        .arg(found.walSize);
    else if (found.wal && found.walSize > 0)
        findings << QStringLiteral("рядом лежит файл WAL %1-wal (%2 байт) с изменениями, которых ещё нет в "
                                   "самом файле: logdb check его не применяет и проверил только сам файл. "
                                   "Программа при открытии сохранит копии и применит его")
                        .arg(log)
                        .arg(found.walSize);
    return findings;
}

} // namespace data
