#include "outputfile.h"

#include "exchangeerror.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

namespace exchange {

const QString& OutputFile::checked(const QString& path)
{
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink())
        throw Error(
            QStringLiteral("Файл %1 уже существует в папке %2. logdb никогда не перезаписывает файлы: "
                           "укажите другое имя или сначала переименуйте старый файл.")
                .arg(target.fileName(), data::nativeFolder(path)));
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        throw Error(QStringLiteral("Папка %1 не существует: записать в ней файл %2 нельзя.")
                        .arg(QDir::toNativeSeparators(folder.absoluteFilePath()), target.fileName()));
    return path;
}

OutputFile::OutputFile(const QString& path) : m_path(checked(path)), m_temp(path, QStringLiteral(".tmp")) {}

void OutputFile::commit()
{
    if (m_temp.moveTo(m_path))
        return;
    if (errno == EEXIST)
        throw Error(QStringLiteral("Файл %1 появился в папке %2, пока шла запись; он не тронут, а новый "
                                   "файл не записан.")
                        .arg(QFileInfo(m_path).fileName(), data::nativeFolder(m_path)));
    throw Error(QStringLiteral("Не удалось записать файл %1 в папке %2: %3.")
                    .arg(QFileInfo(m_path).fileName(), data::nativeFolder(m_path), data::errnoText()));
}

} // namespace exchange
