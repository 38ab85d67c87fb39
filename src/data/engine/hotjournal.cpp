#include "hotjournal.h"

#include "dberror.h"
#include "files.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <sqlite3.h>

namespace data {

namespace {

// The database file is read through the engine's own handle: opening and closing it a second time in this
// process would drop the lock held on it.
bool copyThroughEngine(sqlite3_file* file, const QString& to)
{
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return false;
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (sqlite3_int64 at = 0; at < size;) {
        const int n = int(std::min<sqlite3_int64>(buffer.size(), size - at));
        if (file->pMethods->xRead(file, buffer.data(), n, at) != SQLITE_OK ||
            out.write(buffer.constData(), n) != n)
            return false;
        at += n;
    }
    return out.flush();
}

} // namespace

QString keepHotJournal(sqlite3* db, const QString& displayPath, bool readOnly, int busyTimeout)
{
    const char* filename = sqlite3_db_filename(db, "main");
    if (!filename || !*filename)
        return {};
    const QString journal = QFile::decodeName(sqlite3_filename_journal(filename));
    if (!QFileInfo(journal).isFile() || QFileInfo(journal).size() == 0)
        return {};
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return {};

    // The engine decides the same way, holding a shared lock: with it no one can roll the journal back
    // meanwhile, and a writer that holds the reserved lock owns the journal and is still at work.
    int rc = SQLITE_BUSY;
    QDeadlineTimer deadline(busyTimeout);
    while ((rc = file->pMethods->xLock(file, SQLITE_LOCK_SHARED)) == SQLITE_BUSY && !deadline.hasExpired())
        QThread::msleep(10);
    if (rc != SQLITE_OK)
        throw DbError(explainEngineMessage(rc, QString::fromUtf8(sqlite3_errstr(rc))), {}, rc);
    const auto unlock = qScopeGuard([file] { file->pMethods->xUnlock(file, SQLITE_LOCK_NONE); });
    int reserved = 0;
    sqlite3_int64 size = 0;
    if (file->pMethods->xCheckReservedLock(file, &reserved) != SQLITE_OK || reserved ||
        file->pMethods->xFileSize(file, &size) != SQLITE_OK || size == 0)
        return {};
    // A journal whose header was never written (or was zeroed at a commit) is not rolled back.
    QFile j(journal);
    char first = 0;
    if (!j.open(QIODevice::ReadOnly) || j.read(&first, 1) != 1 || first == 0)
        return {};
    j.close();

    const QString name = QFileInfo(displayPath).fileName();
    const QString journalName = QFileInfo(displayPath).fileName() + QStringLiteral("-journal");
    if (readOnly)
        throw DbError(
            QStringLiteral("рядом с файлом лежит файл отката незавершённой записи %1 (запись прервалась, или "
                           "он попал сюда от другого файла). logdb check ничего не меняет и по нему не "
                           "откатывает, поэтому файл не проверен. Программа при открытии сначала сохранит "
                           "рядом копии обоих файлов, затем откатит незавершённую запись. Если файл отката "
                           "чужой (скопирован сюда вместе с файлом или из резервной копии), уберите его из "
                           "папки %2, прежде чем открывать %3.")
                .arg(journalName, nativeFolder(displayPath), name),
            {}, SQLITE_READONLY_ROLLBACK);

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString tag = QStringLiteral(".before-rollback-") + stamp;
    const QString fileCopy = unusedName(QFileInfo(displayPath).absoluteFilePath() + tag);
    const QString journalCopy =
        unusedName(QFileInfo(displayPath).absoluteFilePath() + QStringLiteral("-journal") + tag);
    if (!copyThroughEngine(file, fileCopy) || !QFile::copy(journal, journalCopy)) {
        QFile::remove(fileCopy);
        throw DbError(
            QStringLiteral(
                "Рядом с журналом наблюдений %1 в папке %2 лежит файл отката незавершённой записи %3. "
                "Прежде чем откатить по нему запись, программа сохраняет копии обоих "
                "файлов, но сохранить их не удалось (нет места или прав на папку). "
                "Файл не открыт и не изменён. Освободите место или проверьте права на "
                "папку и откройте журнал снова.")
                .arg(name, nativeFolder(displayPath), journalName));
    }
    // "Журнал" is what users call the log itself, so the engine's journal is named by what it is for.
    return QStringLiteral(
               "Рядом с журналом наблюдений %1 лежал файл отката %2 — служебный файл, который оставляет "
               "незавершённая запись (например, программу закрыли посреди сохранения); он мог попасть сюда "
               "и от другого файла. По нему отменена незавершённая запись в %1. Прежде чем её отменить, "
               "программа сохранила в папке %3 копии:\n    %4 — журнал наблюдений %1, каким он был;\n"
               "    %5 — файл отката %2.\nЕсли теперь в журнале наблюдений не хватает записей или он "
               "повреждён (проверьте командой «logdb check %1»), закройте программу и верните копии на "
               "место под именами %1 и %2. Если всё в порядке, копии можно удалить.")
        .arg(name, journalName, nativeFolder(displayPath), QFileInfo(fileCopy).fileName(),
             QFileInfo(journalCopy).fileName());
}

} // namespace data
