/*
 * Builds a small window with one block of plain text, filled once in the constructor, and a button
 * that closes it. text() reads the same label the user sees, so the two cannot differ.
 */
#include "aboutdialog.h"

#include "forms.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <sqlite3.h>

namespace forms {

QString AboutDialog::programVersion()
{
    // The macro must expand to a string literal, as QStringLiteral works on nothing else.
    return QStringLiteral(RADIOLOG_VERSION);
}

AboutDialog::AboutDialog(const QString& log, QWidget* parent) : QDialog(parent), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("О программе"));
    applyFormFont(this);
    // An empty path is tested first, since QFileInfo would have no file to make an absolute path
    // from.
    const QString path = log.isEmpty() ? QStringLiteral("не открыт")
                                       : QDir::toNativeSeparators(QFileInfo(log).absoluteFilePath());
    m_text->setObjectName(QStringLiteral("aboutText"));
    // Keeps a path with markup characters from being shown as rich text.
    m_text->setTextFormat(Qt::PlainText);
    // All three values go in by one arg() call, so a "%3" inside the path stays as it is. The
    // SQLite version is asked of the library the program runs with, not taken from the header.
    m_text->setText(
        QStringLiteral("Справочник наблюдений (radiolog), версия %1\n"
                       "Журнал наблюдений радиосигналов.\n\n"
                       "Журнал: %2\n"
                       "База данных: SQLite %3\n\n"
                       "Распределение полос частот между службами (Район 1): Регламент радиосвязи МСЭ, "
                       "по открытым данным проекта EarthFrequencies (earth-frequencies-data), "
                       "лицензия CC BY-SA 4.0.")
            .arg(programVersion(), path, QString::fromLatin1(sqlite3_libversion())));
    // The path is there to be copied.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The standard button's own text would follow Qt's translation; this one is fixed. Its role is
    // reject, which is why the box's rejected signal closes the window.
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_text);
    column->addWidget(buttons);
    setMinimumWidth(420);
}

QString AboutDialog::text() const
{
    return m_text->text();
}

} // namespace forms
