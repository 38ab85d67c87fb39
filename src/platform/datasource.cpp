/*
 * Relays the signals of one query under the source's own name, so controls stay connected to the
 * source while setDataSet() exchanges the query behind it. The old relays are cut first, then the
 * new ones are made, and dataSetChanged() comes last, when dataSet() already returns the new
 * query.
 */
#include "datasource.h"

#include "guard.h"
#include "query.h"

#include <QMetaMethod>
#include <QWidget>

namespace platform {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

void DataSource::setDataSet(data::Query* query)
{
    // On the first call these are empty handles, and disconnecting them does nothing.
    for (auto& c : m_connections)
        disconnect(c);
    m_query = query;
    if (query) {
        m_connections[0] = connect(query, &data::Query::dataChanged, this, [this] {
            if (m_query && m_query->isActive())
                emit dataChange();
        });
        m_connections[1] = connect(query, &data::Query::rowsChanged, this, &DataSource::rowsChange);
        m_connections[2] = connect(query, &data::Query::fieldsChanged, this, &DataSource::fieldsChange);
        m_connections[3] = connect(query, &data::Query::rowsAppended, this, &DataSource::rowsAppend);
        m_connections[4] = connect(query, &data::Query::rowMoved, this, &DataSource::rowMove);
        m_connections[5] = connect(query, &data::Query::rowMoving, this, &DataSource::rowMoving);
        m_connections[6] =
            connect(query, &data::Query::readFailed, this, [this](const std::exception_ptr& error) {
                // With no listener the error is rethrown inside guarded(), which picks the message
                // by exception type.
                if (isSignalConnected(QMetaMethod::fromSignal(&DataSource::readError)))
                    emit readError(error);
                else
                    guarded(qobject_cast<QWidget*>(parent()), [&] { std::rethrow_exception(error); });
            });
    }
    emit dataSetChanged();
}

} // namespace platform
