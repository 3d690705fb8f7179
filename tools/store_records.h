// The records that Talisman, Mystic, WWIV and Magicka write, byte for byte,
// for the sample install roots and the tests' fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;

namespace tools {

// Writes bytes to a file under a directory made as needed; throws
// std::runtime_error when it cannot.
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

// ---- Mystic ------------------------------------------------------------------
// DOS-packed local date and time of Unix seconds, as Mystic stores a log-on.
std::uint32_t DosPackedLocal(std::int64_t unix_seconds);

struct MysticCaller {
  std::int64_t when = 0;  // Unix seconds; 0 leaves the date field 0
  bool new_user = false;
  std::uint8_t node = 1;
  std::int32_t call_number = 1;
  std::string handle;
  std::string city;
  // What Mystic keeps beside the list's fields.
  std::string ip_address;
  std::string host_name;
  std::string email;
};
std::string EncodeMysticCaller(const MysticCaller& caller);  // 896 bytes
// mystic.dat with the data version, the names, and the sysop password field
// filled (the rest zero).
std::string EncodeMysticConfig(std::string_view version, std::string_view board, std::string_view sysop,
                               std::string_view system_password);

// ---- WWIV --------------------------------------------------------------------
struct WwivLogOn {
  long caller_number = 1;
  std::string name_and_number;  // "NAME #12"
  std::int64_t when = 0;        // its local HH:MM and MM/DD are written
  std::string city, state, country;
  std::string speed = "TELNET";
  int calls_today = 1;
};
// One laston.txt line, CR LF ended: with city, state and country, or (the
// other form WWIV writes when those are off) with the language.
std::string WwivLastOnLine(const WwivLogOn& log_on);
std::string WwivLastOnLanguageLine(const WwivLogOn& log_on, std::string_view language);
std::string WwivConfigJson(std::string_view board, std::string_view sysop, std::string_view system_password);

// ---- Magicka -----------------------------------------------------------------
struct MagickaCaller {
  std::string name;
  std::string location;
  std::int64_t when = 0;
  std::int32_t calls = 1;
};
// One packed record of last10v2.dat (calls kept) or last10.dat, with an 8- or
// 4-byte time_t.
std::string EncodeMagickaCaller(const MagickaCaller& caller, bool v2, int time_width);
// users.sq3 with its sysop, whose password hash, salt and e-mail it holds.
void WriteMagickaUsers(const std::filesystem::path& file);
// A node's dorinfo1.def as Magicka writes it for a door (13 lines, CR LF).
std::string MagickaDorInfo(std::string_view board, std::string_view sysop_first, std::string_view sysop_last,
                           std::string_view caller_first, std::string_view caller_last, std::string_view location);

// ---- Talisman ----------------------------------------------------------------
// talisman.ini's [main] section with the names and the other keys beside them.
std::string TalismanIni(std::string_view board, std::string_view sysop);
// New databases with Talisman's own tables; the handles are the caller's to close.
sqlite3* CreateTalismanCallLog(const std::filesystem::path& file);
sqlite3* CreateTalismanUsers(const std::filesystem::path& file);
// Adds a user with a password hash, salt and e-mail beside the real name and place.
void AddTalismanUser(sqlite3* users, std::string_view username, std::string_view full_name, std::string_view location,
                     std::string_view email);
// A call as Talisman records it; time_off 0 for one still going on. The new row's id.
std::int64_t AddTalismanCall(sqlite3* call_log, std::string_view username, int node, std::int64_t time_on,
                             std::int64_t time_off);
void Exec(sqlite3* database, const char* sql);

}  // namespace tools
