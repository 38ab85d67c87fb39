#pragma once

// Hamlib says only "timed out" or "input/output error" when a receiver program fails; these look at the
// connection themselves to tell the listener which of the ways it failed. They block, and run on the
// receiver's own thread.

#include "address.h"

namespace receiver {

// Makes a connection and closes it: throws ReceiverError when the host is unknown, nobody listens or the
// connection cannot be made within the wait. Done before Hamlib connects, whose own connect may wait
// minutes for a host that does not answer.
void checkReachable(const Address& address, int timeoutMs);

// Sends the frequency query once and watches what comes back: throws the ReceiverError that says what is
// wrong (no answer, an answer too late, something that is not the protocol, a closed connection).
// Returns when the other end answers as a receiver program should.
void diagnose(const Address& address, int timeoutMs);

// How long past the wait an answer still counts as "slow" rather than "none" (milliseconds).
constexpr int kSlowAnswerWindow = 3000;

} // namespace receiver
