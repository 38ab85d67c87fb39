#pragma once

// A bound on one request to the receiver as a whole. Hamlib waits for each piece of an answer anew, so a
// receiver program that sends a digit now and then and never ends its line would hold the receiver's
// thread for minutes, and the program's exit with it. Armed around a request on the receiver's thread, the
// deadline interrupts Hamlib's wait there by a signal once the bound has passed, and again every 50 ms
// until it is disarmed; Hamlib then fails the exchange, and the request ends.

#include <ctime>

namespace receiver {

// The bound on a request for the settings' wait for one answer: room for the few exchanges a request
// makes, each answered within the wait.
constexpr int requestBound(int answerTimeoutMs)
{
    return answerTimeoutMs * 4 > answerTimeoutMs + 2000 ? answerTimeoutMs * 4 : answerTimeoutMs + 2000;
}

class AnswerDeadline {
public:
    // Made on the thread whose requests it bounds.
    AnswerDeadline();
    ~AnswerDeadline();
    AnswerDeadline(const AnswerDeadline&) = delete;
    AnswerDeadline& operator=(const AnswerDeadline&) = delete;

    void arm(int milliseconds);
    void disarm();
    // From any thread: the request under way is cut now (the program closes).
    void cutNow();
    // On the deadline's thread: whether the request under way has been cut.
    static bool cut();

private:
    timer_t m_timer{};
    bool m_made = false;
};

} // namespace receiver
