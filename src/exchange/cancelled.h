#pragma once

#include <exception>

namespace exchange {

// Thrown when the user stops an export or an add: what was begun is undone (the add's transaction rolled
// back, the export's file never put in place), so there is nothing to report but the stop itself.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

} // namespace exchange
