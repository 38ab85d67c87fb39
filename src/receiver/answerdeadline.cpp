/*
 * Bounds a request with a timer that signals the one thread on which the AnswerDeadline was made.
 * arm() clears that thread's flag and starts the timer, the handler sets the flag when the signal
 * lands, and cut() reads it there. disarm() stops the timer but does not clear the flag, so cut()
 * can still be asked until the next arm().
 */
#include "answerdeadline.h"

#include <csignal>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace receiver {

namespace {

thread_local volatile sig_atomic_t t_cut = 0;

void onCut(int)
{
    t_cut = 1;
}

// A signal of its own, without SA_RESTART, so that the wait it lands in ends.
int cutSignal()
{
    static const int signal = [] {
        const int s = SIGRTMIN + 2;
        struct sigaction action {};
        action.sa_handler = onCut;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
        return s;
    }();
    return signal;
}

itimerspec after(long milliseconds)
{
    itimerspec when{};
    when.it_value.tv_sec = milliseconds / 1000;
    // A first time of zero would stop the timer, so 0 ms becomes 1 ns; 2500 ms gives 2 s and
    // 500000000 ns.
    when.it_value.tv_nsec = (milliseconds % 1000) * 1000000L + (milliseconds ? 0 : 1);
    when.it_interval.tv_nsec = 50 * 1000000L;
    return when;
}

} // namespace

AnswerDeadline::AnswerDeadline()
{
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = cutSignal();
    event._sigev_un._tid = pid_t(::syscall(SYS_gettid));
    m_made = ::timer_create(CLOCK_MONOTONIC, &event, &m_timer) == 0;
}

AnswerDeadline::~AnswerDeadline()
{
    if (m_made)
        ::timer_delete(m_timer);
}

void AnswerDeadline::arm(int milliseconds)
{
    t_cut = 0;
    const itimerspec when = after(milliseconds);
    if (m_made)
        ::timer_settime(m_timer, 0, &when, nullptr);
}

void AnswerDeadline::disarm()
{
    const itimerspec never{};
    if (m_made)
        ::timer_settime(m_timer, 0, &never, nullptr);
}

void AnswerDeadline::cutNow()
{
    const itimerspec now = after(0);
    if (m_made)
        ::timer_settime(m_timer, 0, &now, nullptr);
}

bool AnswerDeadline::cut()
{
    return t_cut != 0;
}

} // namespace receiver
