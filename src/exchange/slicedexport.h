#pragma once

#include "writers.h"

namespace data {
class Connection;
class Query;
} // namespace data

namespace exchange {

// The records `list` (the main list's statement) shows, handed to `writer` in its order, a window of the
// list at a time: for writers that make each record's text on its own, the window's records are read by
// key in key order (the table read forward, not at random) on connections of their own in threads of
// their own, made into text there, and written in the list's order on a thread of its own, while the
// next window is read and the keys of the one after come from the list; so the memory is three windows'
// text, whatever the log's size. The writer's addFormatted() is called on that thread, one window after
// the other, never at once with itself. The caller's read transaction on `log` must be open: its shared lock, taken
// before the readers begin and held to the end, keeps any write from being committed meanwhile, so every
// connection reads the same state of the file.
void writeInListOrder(data::Connection& log, data::Query& list, Writer& writer);

} // namespace exchange
