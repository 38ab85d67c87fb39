#pragma once

// What radiolog-jetread sends to the program that started it: messages of a type byte, a 32-bit length
// and the payload, numbers in the machine's own order (both ends are built together).

#include <cstdint>

namespace exchange {

enum MessageType : char {
    CatalogMessage = 'C', // format, then every user table with its declared rows and its columns
    TableMessage = 'T',   // the rows that follow belong to this table
    RowMessage = 'R',     // one value per column of the table, in its column order
    TableEndMessage = 'E',
    FailureMessage = 'X', // the file is damaged; the text says where
    DoneMessage = 'D',
};

// Each value of a row: its tag, then an int64 (IntegerValue), a double (RealValue, and DateValue: the
// old engine's day count), or a length and UTF-8 bytes (TextValue).
enum ValueTag : uint8_t { NullValue, IntegerValue, RealValue, DateValue, TextValue, UnsupportedValue };

} // namespace exchange
