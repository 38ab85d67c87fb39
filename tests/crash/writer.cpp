// The program's write paths, one after another, on the log in the working directory: the editor's
// INSERT and UPDATE (the statement texts its "Сохранить" builds), the grid's DELETE and the filter
// editor's move (three statements in one transaction). Before each write it prints "I <write>", after
// the write is committed "A <write>", so a driver that kills it knows what was promised.
//
//   writer SEED [--side N --sides M --shared K] [--writes N] [--busy MS] [--seconds S] [--pause MS]
//
// With several sides on one file each updates and deletes only keys k <= K with k % sides == side, so
// every write of each side can be checked at the end. A refused write (the lock not free within the busy
// wait) prints "C <message>" and goes on.

#include "connection.h"
#include "dberror.h"
#include "query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>
#include <cstdio>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

struct Options {
    quint32 seed = 1;
    int side = 0;
    int sides = 1;
    qint64 writes = -1; // no limit
    int busy = -1;      // the connection's default
    double seconds = -1;
    qint64 shared = 0;
    int pause = 0; // up to this many milliseconds between writes, as a person leaves between saves
};

Options parse(const QStringList& args)
{
    Options o;
    o.seed = args.value(1).toUInt();
    for (int i = 2; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        const QString& value = args[i + 1];
        if (name == u("--side"))
            o.side = value.toInt();
        else if (name == u("--sides"))
            o.sides = value.toInt();
        else if (name == u("--writes"))
            o.writes = value.toLongLong();
        else if (name == u("--busy"))
            o.busy = value.toInt();
        else if (name == u("--seconds"))
            o.seconds = value.toDouble();
        else if (name == u("--shared"))
            o.shared = value.toLongLong();
        else if (name == u("--pause"))
            o.pause = value.toInt();
    }
    return o;
}

void say(const QByteArray& line)
{
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

class Writer {
public:
    Writer(data::Connection& c, const Options& o) : m_c(c), m_o(o), m_rand(o.seed), q(&c), aux(&c) {}

    // One write of a kind picked at random; false when there was nothing to do it on.
    void one(qint64 n)
    {
        const int kind = int(m_rand.bounded(10));
        if (kind < 4)
            insert(n);
        else if (kind < 7)
            update(n);
        else if (kind < 9)
            remove();
        else
            move();
    }

private:
    QString tag(qint64 n) const
    {
        return QStringLiteral("crash:%1-%2-%3").arg(m_o.seed).arg(m_o.side).arg(n);
    }

    // A key of this side, at a random place in the log.
    qint64 someKey()
    {
        aux.setSql(u("select max(k)as mk from log"));
        aux.open();
        // With several sides the keys a side inserts may fall in another's share: only the records that
        // were there at the start (--shared) are shared out.
        const qint64 top = m_o.sides > 1 ? m_o.shared : aux.field(u("mk")).asInteger();
        aux.setSql(u("select k from log where k >= ") +
                   QString::number(1 + qint64(m_rand.bounded(double(top)))) + u(" and k % ") +
                   QString::number(m_o.sides) + u(" = ") + QString::number(m_o.side) + u(" and k <= ") +
                   QString::number(top) + u(" order by k limit 1"));
        aux.open();
        return aux.recordCount() ? aux.field(u("k")).asInteger() : 0;
    }

    void insert(qint64 n)
    {
        const QString t = tag(n);
        const QString freq = QString::number(m_rand.bounded(100000u, 3000000000u));
        say("I ins " + t.toUtf8());
        // New mode with the receive frequency, date, place, modulation and description filled.
        q.setSql(u("insert into log") + u("( ") + u("freq_rx,   ") + u("data,      ") + u("qth,       ") +
                 u("mode,      ") + u("comment,   ") + u("none)      ") + u("values(    ") +
                 u("(:p1),     ") + u("(:p3),     ") + u("(:p6),     ") + u("(:p5),     ") +
                 u("(:p10),    ") + u("null)      "));
        q.setParameter(u("p1"), freq);
        q.setParameter(u("p3"), u("2024-05-17"));
        q.setParameter(u("p6"), u("Проверка"));
        q.setParameter(u("p5"), u("FM"));
        q.setParameter(u("p10"), t);
        // As the editor does: the row and the read of its key in one transaction, so that the largest key is
        // this row's even with another program writing to the file.
        data::Transaction together(m_c);
        q.execute();
        aux.setSql(u("select max(k)as mk from log"));
        aux.open();
        const qint64 k = aux.field(u("mk")).asInteger();
        together.commit();
        say("A ins " + QByteArray::number(k) + " " + t.toUtf8() + " " + freq.toUtf8());
    }

    void update(qint64 n)
    {
        const qint64 k = someKey();
        if (!k)
            return;
        const QString t = tag(n);
        const QString freq = QString::number(m_rand.bounded(100000u, 3000000000u));
        say("I upd " + QByteArray::number(k) + " " + t.toUtf8());
        // Edit mode with the same boxes filled and the rest emptied.
        q.setSql(u("update log set ") + u("freq_rx=(:p1),  ") + u("freq_tx=null,") + u("data=(:p3),     ") +
                 u("qth_rx=null,") + u("mode=(:p5),     ") + u("qth=(:p6),      ") + u("sl=null,") +
                 u("pr=null,") + u("type=null,") + u("call=null,") + u("comment=(:p10), ") +
                 u("none=null       ") + u("where k=(:p0)   "));
        q.setParameter(u("p0"), k);
        q.setParameter(u("p1"), freq);
        q.setParameter(u("p3"), u("2024-05-18"));
        q.setParameter(u("p5"), u("AM"));
        q.setParameter(u("p6"), u("Правка"));
        q.setParameter(u("p10"), t);
        q.execute();
        say("A upd " + QByteArray::number(k) + " " + t.toUtf8() + " " + freq.toUtf8());
    }

    void remove()
    {
        const qint64 k = someKey();
        if (!k)
            return;
        say("I del " + QByteArray::number(k));
        q.setSql(u("delete from log where k=(:p0)"));
        q.setParameter(u("p0"), k);
        q.execute();
        say("A del " + QByteArray::number(k));
    }

    // Swaps a filter with the next one, as "Вниз" does.
    void move()
    {
        aux.setSql(u("select * from usl order by npp"));
        aux.open();
        if (aux.recordCount() < 2)
            return;
        aux.moveTo(1 + int(m_rand.bounded(aux.recordCount() - 1)));
        const QString ka = aux.field(u("k")).asString();
        const QVariant a = aux.field(u("npp")).value();
        aux.next();
        const QString kb = aux.field(u("k")).asString();
        const QVariant b = aux.field(u("npp")).value();
        say("I mov " + ka.toUtf8() + " " + kb.toUtf8());
        data::Transaction transaction(m_c);
        for (const char* sql : {"update usl set npp=npp+(:p) where (npp in((:a),(:b)))",
                                "update usl set npp=(:b) where (npp=(:a)+(:p))",
                                "update usl set npp=(:a) where (npp=(:b)+(:p))"}) {
            q.setSql(QString::fromUtf8(sql));
            q.setParameter(u("a"), a);
            q.setParameter(u("b"), b);
            q.setParameter(u("p"), qint64(100000));
            q.execute();
        }
        transaction.commit();
        say("A mov " + ka.toUtf8() + " " + kb.toUtf8());
    }

    data::Connection& m_c;
    const Options& m_o;
    QRandomGenerator m_rand;
    data::Query q;
    data::Query aux;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parse(app.arguments());
    data::Connection connection;
    try {
        connection.open();
        if (o.busy >= 0)
            connection.setBusyTimeout(o.busy);
    } catch (const data::DbError& e) {
        fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 2;
    }
    say("R");
    Writer writer(connection, o);
    QElapsedTimer clock;
    clock.start();
    for (qint64 n = 0; o.writes < 0 || n < o.writes; ++n) {
        if (o.seconds >= 0 && clock.elapsed() > o.seconds * 1000)
            break;
        try {
            writer.one(n);
        } catch (const data::DbError& e) {
            say("C " + e.message().toUtf8().replace('\n', ' '));
        }
        if (o.pause > 0)
            QThread::usleep(QRandomGenerator::global()->bounded(o.pause * 1000 + 1));
    }
    say("E");
    return 0;
}
