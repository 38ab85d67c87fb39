/*
 * Keeps a text box and one field of the current row in step, both ways. Data changes of the source
 * call refresh(), which loads the field into the box; typing calls write(), which sets the field,
 * and a refused change loads the old value back. As a write can itself be answered by a refresh,
 * each box first compares its text with the field and leaves equal text alone.
 */
#include "dbedit.h"

#include "datasource.h"
#include "dberror.h"
#include "guard.h"
#include "memotext.h"
#include "query.h"

namespace platform {

// ---- FieldLink

void FieldLink::setDataSource(DataSource* source)
{
    // Drops every connection from the old source to this control, the three made below included;
    // otherwise the old source would go on refreshing the box.
    if (m_source)
        QObject::disconnect(m_source, nullptr, m_control, nullptr);
    m_source = source;
    if (source) {
        // Every change of the row, the rows or the data set itself shows the field anew.
        QObject::connect(source, &DataSource::dataChange, m_control, [this] { refresh(); });
        QObject::connect(source, &DataSource::rowsChange, m_control, [this] { refresh(); });
        QObject::connect(source, &DataSource::dataSetChanged, m_control, [this] { refresh(); });
    }
    refresh();
}

DataSource* FieldLink::dataSource() const
{
    return m_source;
}

void FieldLink::setDataField(const QString& name)
{
    m_field = name;
    refresh();
}

data::Field* FieldLink::currentField() const
{
    data::Query* q = m_source ? m_source->dataSet() : nullptr;
    if (!q || !q->isActive() || q->recordNumber() < 1 || m_field.isEmpty())
        return nullptr;
    return q->findField(m_field);
}

bool FieldLink::canEdit() const
{
    return currentField() && m_source->dataSet()->isEditable();
}

void FieldLink::write(const QString& text)
{
    data::Field* field = currentField();
    // guarded() swallows the exception, so this flag, set after the last step that can throw, is
    // what tells a refusal from success.
    bool written = false;
    guarded(m_control->window(), [&] {
        if (!field)
            throw data::DbError(QStringLiteral("Изменить нечего: в наборе данных нет текущей записи."));
        field->setAsString(text);
        written = true;
    });
    // A refused change leaves the box showing what the data set holds.
    if (!written)
        refresh();
}

// ---- DBEdit

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent), FieldLink(this)
{
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_refreshing)
            write(text);
    });
    refresh();
}

void DBEdit::refresh()
{
    data::Field* field = currentField();
    const QString value = field ? field->asString() : QString();
    // Set before the comparison, because the right to edit can change while the text stays the
    // same.
    setReadOnly(!canEdit());
    if (text() == value)
        return;
    m_refreshing = true;
    setText(value);
    setCursorPosition(0);
    m_refreshing = false;
}

// ---- DBMemo

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent), FieldLink(this)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::edited);
    refresh();
}

void DBMemo::edited()
{
    if (!m_refreshing)
        write(memoText(this));
}

void DBMemo::refresh()
{
    data::Field* field = currentField();
    const QString value = field ? field->asString() : QString();
    setReadOnly(!canEdit());
    // What was just typed is what the field holds: rewriting the box would move the cursor.
    if (memoText(this) == withStoredLineBreaks(value))
        return;
    // setPlainText() emits textChanged just as typing does; without the flag, showing a row would
    // write to it.
    m_refreshing = true;
    setMemoText(this, value);
    m_refreshing = false;
}

} // namespace platform
