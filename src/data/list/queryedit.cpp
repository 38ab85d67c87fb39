// The edits of a Query: a row changed in place and posted as an UPDATE of the changed columns, or
// deleted, each by the row's key.

#include "connection.h"
#include "dberror.h"
#include "query.h"
#include "receptions.h"
#include "sqlite.h"

namespace data {

// Copies the whole current row into m_pending, so later changes touch only the copy until post()
// writes it or cancel() drops it. A call during an edit returns early and keeps the changes made
// so far.
void Query::edit()
{
    requireRow();
    if (m_state == State::Edit)
        return;
    if (!isEditable())
        throw DbError(QStringLiteral("Этот набор данных нельзя изменить: в нём нет ключа таблицы."), m_sql);
    m_pending.resize(m_fields.size());
    for (int i = 0; i < int(m_fields.size()); ++i)
        m_pending[size_t(i)] = value(m_current, i);
    m_modified = false;
    m_state = State::Edit;
}

// edit() runs first, so m_pending has a slot for every field before one is written. No SQL runs
// here; post() does the writing.
void Query::setValue(int column, const QVariant& value)
{
    edit();
    if (column < 0 || column >= int(m_fields.size()))
        throw DbError(QStringLiteral("Нет поля с номером %1.").arg(column), m_sql);
    const Field& f = *m_fields[size_t(column)];
    // Only columns of the edited table can go into the UPDATE, and the key must stay as it is
    // because post() and remove() find the row by it.
    if (f.m_table.compare(m_editTable, Qt::CaseInsensitive) != 0 || int(column) == m_keyColumn)
        throw DbError(QStringLiteral("Поле «%1» нельзя изменить.").arg(f.m_name), m_sql);
    m_pending[size_t(column)] = value;
    m_modified = true;
    emit dataChanged();
}

// Compares the pending values with the stored row and updates only the columns that differ. The
// edit ends after the write, so an exception on the way leaves it pending.
void Query::post()
{
    if (m_state != State::Edit)
        return;
    const int row = m_current;
    bool written = false;
    if (m_modified) {
        const std::vector<QVariant> before =
            m_keyed ? m_list.row(row) : m_rows.values(row, int(m_fields.size()));
        QString sql = QStringLiteral("UPDATE \"%1\" SET ").arg(m_editTable);
        std::vector<int> changed;
        for (int i = 0; i < int(m_fields.size()); ++i) {
            if (i == m_keyColumn ||
                m_fields[size_t(i)]->m_table.compare(m_editTable, Qt::CaseInsensitive) != 0)
                continue;
            // Both the value and its nullness must agree, so a change between NULL and a value
            // that compares equal to it is still written.
            if (m_pending[size_t(i)] == before[size_t(i)] &&
                m_pending[size_t(i)].isNull() == before[size_t(i)].isNull())
                continue;
            if (!changed.empty())
                sql += QStringLiteral(", ");
            // The number is taken before push_back, so parameters count from 1 and the key comes
            // last: two changed columns a and b with key k give SET "a" = ?1, "b" = ?2 WHERE "k" =
            // ?3.
            sql += QStringLiteral("\"%1\" = ?%2").arg(m_fields[size_t(i)]->m_origin).arg(changed.size() + 1);
            changed.push_back(i);
        }
        if (!changed.empty()) {
            const Field& key = *m_fields[size_t(m_keyColumn)];
            sql += QStringLiteral(" WHERE \"%1\" = ?%2").arg(key.m_origin).arg(changed.size() + 1);
            m_connection->requireWritable();
            Statement update(m_connection->handle(), sql);
            for (size_t j = 0; j < changed.size(); ++j)
                update.bind(int(j) + 1, m_pending[size_t(changed[j])]);
            update.bind(int(changed.size()) + 1, before[size_t(m_keyColumn)].toLongLong());
            update.step();
            // Read back what the engine stored (it may have converted the text), so the row shows the truth.
            QString select = QStringLiteral("SELECT ");
            for (size_t j = 0; j < changed.size(); ++j)
                select += (j ? QStringLiteral(", \"") : QStringLiteral("\"")) +
                          m_fields[size_t(changed[j])]->m_origin + QStringLiteral("\"");
            select += QStringLiteral(" FROM \"%1\" WHERE \"%2\" = ?1").arg(m_editTable, key.m_origin);
            Statement back(m_connection->handle(), select);
            back.bind(1, before[size_t(m_keyColumn)].toLongLong());
            // The SELECT lists the columns in the order of `changed`, so result column j belongs
            // to field changed[j].
            if (back.step()) {
                for (size_t j = 0; j < changed.size(); ++j)
                    m_pending[size_t(changed[j])] = back.value(int(j));
            }
            if (m_keyed)
                m_list.setRow(m_list.key(row), m_pending);
            else
                m_rows.replace(row, m_pending);
            written = true;
        }
    }
    // The edit is over before any signal goes out, so a slot that calls post() again returns at
    // once. posted() comes last, and only when an UPDATE ran.
    m_state = State::Browse;
    m_pending.clear();
    m_modified = false;
    emit rowsChanged();
    emit dataChanged();
    if (written)
        emit posted();
}

void Query::cancel()
{
    if (m_state != State::Edit)
        return;
    m_state = State::Browse;
    m_pending.clear();
    m_modified = false;
    emit rowsChanged();
    emit dataChanged();
}

// Deletes the current row by its key; a pending edit is dropped, not posted.
void Query::remove()
{
    requireRow();
    if (!isEditable())
        throw DbError(QStringLiteral("Из этого набора данных нельзя удалять: в нём нет ключа таблицы."),
                      m_sql);
    if (m_state == State::Edit) {
        m_state = State::Browse;
        m_pending.clear();
        m_modified = false;
    }
    m_connection->requireWritable();
    // Read before the delete, since the receptions are removed by this key once the row is gone.
    const QVariant key = value(m_current, m_keyColumn);
    Statement del(m_connection->handle(), QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" = ?1")
                                              .arg(m_editTable, m_fields[size_t(m_keyColumn)]->m_origin));
    del.bind(1, key.toLongLong());
    // Kept for rowMoved(), because m_current may be changed below.
    const int removed = m_current;
    // A record's receptions go with it.
    const auto removeRow = [&] {
        del.step();
        if (m_editTable.compare(QStringLiteral("log"), Qt::CaseInsensitive) == 0)
            deleteReceptions(m_connection->handle(), key.toLongLong());
    };
    if (m_keyed) {
        m_list.remove(removed, removeRow);
    } else {
        removeRow();
        m_rows.erase(removed);
    }
    // The cursor keeps its index and so lands on the row that followed. Removing index 16 of 17
    // leaves 16 rows and moves it to 15; removing the only row gives -1, with m_eof and m_bof both
    // true.
    if (m_current >= rowsRead())
        m_current = rowsRead() - 1;
    m_eof = rowsRead() == 0;
    m_bof = rowsRead() == 0;
    if (m_keyed)
        emit rowMoved(removed, -1);
    else
        emit rowsChanged();
    emit dataChanged();
}

} // namespace data
