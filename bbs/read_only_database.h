// A BBS's SQLite database, opened so that reading it can change nothing.
#pragma once

#include <filesystem>
#include <string>

struct sqlite3;

namespace bbs {

// Opens `path` read-only into `*handle`: no journal is rolled back, no file is
// made, the schema's own functions and triggers are not trusted, a lock is
// waited for up to `busy_milliseconds`, and with `value_limit` above 0 no text
// or blob longer than that is read. Empty when open; otherwise why not, for the
// sysop, and `*handle` is null. A FIFO or device in the file's place is
// refused before SQLite would open it and wait for a writer.
std::string OpenReadOnlyDatabase(const std::filesystem::path& path, int busy_milliseconds, int value_limit,
                                 sqlite3** handle);

}  // namespace bbs
