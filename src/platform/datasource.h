#pragma once

#include "query.h"

#include <QObject>
#include <QPointer>
#include <exception>

namespace platform {

// Binds data-aware controls to a query and reports its data changes to the window that owns it. An error
// the query meets while it reads on from the event loop goes to readError(), or, when the window takes
// none, straight to the error box.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);

    void setDataSet(data::Query* query);
    data::Query* dataSet() const { return m_query; }

signals:
    // Open, re-query, cursor movement, edit: while the data set is open.
    void dataChange();
    // The rows or their layout changed (views rebuild); also on close.
    void rowsChange();
    // Single rows of the data set came, left or changed (see data::Query::rowsAppended and rowMoved).
    void rowsAppend(int first, int count);
    void rowMoving(int from, int to);
    void rowMove(int from, int to);
    void fieldsChange();
    void dataSetChanged();
    // Reading the rest of the list failed (see data::Query::readFailed); the data set is closed.
    void readError(const std::exception_ptr& error);

private:
    QPointer<data::Query> m_query;
    QMetaObject::Connection m_connections[7];
};

} // namespace platform
