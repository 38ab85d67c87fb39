/*
 * Builds a row's tooltip from a select by key, one captioned line per non-empty column, then adds
 * the record's last reception. The statement is prepared on first use and kept until the
 * connection changes or forget drops it.
 */
#include "recordtooltip.h"

#include "dates.h"
#include "receptions.h"
#include "sqlite.h"

#include <QStringList>
#include <array>

namespace forms {

RecordToolTip::RecordToolTip() = default;
RecordToolTip::~RecordToolTip() = default;

QString RecordToolTip::text(sqlite3* db, qint64 key)
{
    if (!db)
        return {};
    // The handle alone cannot reveal a reopened log, since a new connection may get a closed one's
    // address; forget covers that case.
    if (!m_read || db != m_db) {
        m_read = std::make_unique<data::Statement>(
            db, QStringLiteral("select data, mode, type, sl, call, comment from log where k=?1"));
        m_db = db;
    }
    // The captions of the editor's boxes, in its order.
    static const std::array<const char*, 6> captions = {"Дата наблюдения",   "Модуляция",     "Тип сигнала",
                                                        "Служба радиосвязи", "Позывной(-ые)", "Описание"};
    data::Statement& s = *m_read;
    s.reset();
    s.bind(1, key);
    QStringList lines;
    if (s.step()) {
        // Column c takes captions[c], so the select and the captions must keep the same order.
        for (int c = 0; c < int(captions.size()); ++c) {
            QString value = s.columnText(c).trimmed();
            value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            if (c == 0)
                value = data::dateForDisplay(value);
            if (!value.isEmpty())
                lines << QString::fromUtf8(captions[size_t(c)]) + QStringLiteral(": ") + value;
        }
    }
    // Ends the read, so the kept statement does not hold it open between tooltips.
    s.reset();
    if (const std::optional<data::Reception> last = data::lastReception(db, key))
        lines << QStringLiteral("Последний приём: ") + data::receptionText(*last);
    return lines.join(QLatin1Char('\n'));
}

void RecordToolTip::forget()
{
    m_read.reset();
    m_db = nullptr;
}

} // namespace forms
