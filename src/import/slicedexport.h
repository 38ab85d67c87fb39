#pragma once

#include "writers.h"

namespace data {
class Connection;
class Query;
} // namespace data

namespace exchange {

// The records `list` (the main list's statement) shows, handed to `writer` in its order. Fetching each
// record by key in that order reads the table at random, several times slower than reading it through
// once; so for writers that make each record's text on its own, the table is read through in its own
// order, in slices of the key range on connections of their own in threads of their own, while the list
// gives the order, and each record's text is then put in its place. The caller's read transaction on
// `log` must be open: its shared lock, taken before the slices begin and held to the end, keeps any write
// from being committed meanwhile, so every connection reads the same state of the file.
void writeInListOrder(data::Connection& log, data::Query& list, Writer& writer);

} // namespace exchange
