/*
 * Checks that the target's name is free and its folder exists, reserves a temporary file, and
 * moves that file to the target on commit(). The caller writes to tempPath() and calls commit()
 * last. Refusals and failed moves are thrown as ToolError, worded for a list or a log.
 */
#include "outputfile.h"

#include "toolerror.h"
#include "utf8.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

namespace exchange {

using data::utf8;
using logtool::ToolError;

namespace {

// The words that differ between a list and a log.
struct Wording {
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
    // exists() follows a symbolic link, so one that points nowhere looks absent; isSymLink()
    // catches it.
    if (target.exists() || target.isSymLink())
        throw ToolError(utf8(wording(content).exists).arg(target.fileName(), data::nativeFolder(path)));
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        throw ToolError(utf8(wording(content).noFolder)
                            .arg(QDir::toNativeSeparators(folder.absoluteFilePath()), target.fileName()));
    return path;
}

// checked() runs while m_path is initialised, which its declaration puts before m_temp: a refused
// path throws before the temporary file object is made.
OutputFile::OutputFile(const QString& path, Content content)
    : m_path(checked(path, content)), m_content(content), m_temp(path, QStringLiteral(".tmp"))
{
}

void OutputFile::commit()
{
    if (m_temp.moveTo(m_path))
        return;
    // The target appeared after the check in the constructor. errno must still be the one moveTo()
    // left, so no other call belongs between them.
    if (errno == EEXIST)
        throw ToolError(
            utf8(wording(m_content).appeared).arg(QFileInfo(m_path).fileName(), data::nativeFolder(m_path)));
    throw ToolError(QStringLiteral("Не удалось записать файл %1 в папке %2: %3.")
                        .arg(QFileInfo(m_path).fileName(), data::nativeFolder(m_path), data::errnoText()));
}

} // namespace exchange
