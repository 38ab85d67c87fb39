#include "outputfile.h"

#include "exchangeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace exchange {

namespace {

QString nativeFolder(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

} // namespace

OutputFile::OutputFile(const QString& path) : m_path(path)
{
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink())
        throw Error(
            QStringLiteral("Файл %1 уже существует в папке %2. logdb никогда не перезаписывает файлы: "
                           "укажите другое имя или сначала переименуйте старый файл.")
                .arg(target.fileName(), nativeFolder(path)));
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        throw Error(QStringLiteral("Папка %1 не существует: записать в ней файл %2 нельзя.")
                        .arg(QDir::toNativeSeparators(folder.absoluteFilePath()), target.fileName()));
    // Hidden and unique; NewOnly (O_EXCL) makes sure no one else owns it.
    for (int attempt = 0; attempt < 16 && m_temp.isEmpty(); ++attempt) {
        const QString candidate =
            folder.absoluteFilePath() + QStringLiteral("/.") + target.fileName() +
            QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            m_temp = candidate;
        else if (!QFileInfo::exists(candidate))
            throw Error(QStringLiteral("Не удалось создать файл в папке %1: %2. Проверьте права на папку.")
                            .arg(nativeFolder(path), file.errorString()));
    }
    if (m_temp.isEmpty())
        throw Error(
            QStringLiteral("Не удалось подобрать временное имя файла в папке %1.").arg(nativeFolder(path)));
}

OutputFile::~OutputFile()
{
    if (!m_committed)
        QFile::remove(m_temp);
}

void OutputFile::commit()
{
    // QFile::rename refuses an existing target, so a file that appeared meanwhile survives.
    QFile file(m_temp);
    if (!file.rename(m_path)) {
        if (QFileInfo::exists(m_path))
            throw Error(QStringLiteral("Файл %1 появился в папке %2, пока шла запись; он не тронут, а новый "
                                       "файл не записан.")
                            .arg(QFileInfo(m_path).fileName(), nativeFolder(m_path)));
        throw Error(QStringLiteral("Не удалось записать файл %1 в папке %2: %3.")
                        .arg(QFileInfo(m_path).fileName(), nativeFolder(m_path), file.errorString()));
    }
    m_committed = true;
}

} // namespace exchange
