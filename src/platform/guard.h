#pragma once

#include "messagebox.h"

#include <QObject>
#include <QString>
#include <QWidget>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

// The one place where an exception leaving an event handler is caught: the handler ends there, the
// error box shows the message, and the program goes on. Every handler of every window runs through it.
template <class F> void guarded(QWidget* owner, F&& handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::bad_alloc&) {
        MessageBox::error(owner,
                          QStringLiteral("Не хватило памяти, и действие было прервано: данных оказалось "
                                         "больше, чем помещается в памяти компьютера. Если это список, "
                                         "сузьте условие фильтра; закройте другие программы и "
                                         "повторите."));
    } catch (const std::exception& e) {
        MessageBox::error(owner, QString::fromUtf8(e.what()));
    } catch (...) {
        MessageBox::error(owner, QStringLiteral("Непредвиденная ошибка."));
    }
}

// connect() whose slot runs through guarded().
template <class Sender, class Signal, class Slot>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, QWidget* owner, Slot slot)
{
    return QObject::connect(sender, signal, owner, [owner, slot](auto&&... args) {
        guarded(owner, [&] {
            if constexpr (std::is_invocable_v<const Slot&, decltype(args)...>)
                slot(args...);
            else
                slot(); // the slot does not want the signal's arguments
        });
    });
}

} // namespace platform
