// The Magicka sample: last10v2.dat's ten records (two of them yesterday's),
// a users database and the nodes' dorinfo1.def. Magicka writes no record for
// the sysop, so none is here.
#include "tools/sample_magicka.h"

#include <sqlite3.h>

#include <ctime>

#include "bbs/text.h"
#include "tools/sample_callers.h"
#include "tools/store_records.h"

namespace tools {

void WriteMagickaSample(const std::filesystem::path& root, std::int64_t now) {
  const int time_width = static_cast<int>(sizeof(std::time_t));
  for (const char* node : {"node1", "node2"}) {
    WriteBytes(root / node / "dorinfo1.def",
               MagickaDorInfo("Magicka Sample BBS", "Halvard", "Berg", "NIGHT", "SHIFT", "Oslo, NO"));
  }
  std::filesystem::create_directories(root);
  sqlite3* users = nullptr;
  std::filesystem::remove(root / "users.sq3");
  sqlite3_open((root / "users.sq3").c_str(), &users);
  Exec(users,
       "CREATE TABLE users (Id INTEGER PRIMARY KEY, loginname TEXT COLLATE NOCASE UNIQUE, password TEXT, salt TEXT, "
       "firstname TEXT, lastname TEXT, email TEXT, location TEXT, sec_level INTEGER, last_on INTEGER, "
       "time_left INTEGER, cur_mail_conf INTEGER, cur_mail_area INTEGER, cur_file_dir INTEGER, "
       "cur_file_sub INTEGER, times_on INTEGER, bwavepktno INTEGER, archiver INTEGER, protocol INTEGER, "
       "nodemsgs INTEGER, codepage INTEGER, exteditor INTEGER, bwavestyle INTEGER, signature TEXT, "
       "autosig INTEGER, dopipe INTEGER, qwke INTEGER);"
       "INSERT INTO users (loginname, password, salt, email, location, times_on) "
       "VALUES ('Halvard', '5e884898da28047151d0e56f8dc6292773603d0d', 'n4CL', 'halvard@example.net', 'Bergen', 1290);");
  sqlite3_close(users);

  const auto callers = TodaysSampleCallers();
  const std::int64_t midnight = LocalMidnight(now);
  std::string file;
  for (const int hours_back : {4, 1}) {
    file += EncodeMagickaCaller({"NightShift", "Oslo, NO", midnight - hours_back * 3600, 302}, true, time_width);
  }
  const std::size_t today = 8;
  const auto times = TodaysTimes(now, today);
  for (std::size_t i = 0; i < today; ++i) {
    const SampleCaller& sample = callers[callers.size() - today + i];
    file += EncodeMagickaCaller({bbs::Utf8ToCp437(sample.handle).String(), bbs::Utf8ToCp437(sample.location).String(),
                                 times[i], sample.earlier_calls + 1},
                                true, time_width);
  }
  WriteBytes(root / "last10v2.dat", file);
}

}  // namespace tools
