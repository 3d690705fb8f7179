// Read-only SQLite opens for the stores that keep their calls in databases.
#include "bbs/read_only_database.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace bbs {

namespace fs = std::filesystem;

std::string OpenReadOnlyDatabase(const fs::path& path, int busy_milliseconds, int value_limit, sqlite3** handle) {
  *handle = nullptr;
  // SQLite's own open would wait forever on a FIFO put in the file's place.
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) return std::strerror(ENOENT);
  if (!fs::is_regular_file(status)) return "not a regular file";
  // An absolute path never reads as a "file:" URI.
  const std::string name = fs::absolute(path, error).string();
  if (error) return error.message();  // never "", which SQLite takes for a new temporary database
  if (sqlite3_open_v2(name.c_str(), handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::string why = *handle != nullptr ? sqlite3_errmsg(*handle) : "out of memory";
    sqlite3_close(*handle);
    *handle = nullptr;
    return why;
  }
  sqlite3_busy_timeout(*handle, busy_milliseconds);
  if (value_limit > 0) sqlite3_limit(*handle, SQLITE_LIMIT_LENGTH, value_limit);
  sqlite3_db_config(*handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(*handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  return {};
}

}  // namespace bbs
