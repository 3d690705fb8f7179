// The list from each kind of BBS's own store, in a whole remote run.
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/callers_list.h"
#include "app/ra_records.h"
#include "tests/app/app_fixture.h"
#include "tests/app/fresh_remote_run.h"
#include "tests/app/screen_snapshot.h"
#include "tests/support/bbs_fixtures.h"
#include "tools/store_records.h"
#include "tests/support/time_zone.h"

namespace app {
namespace {

using testing_support::FixtureCall;

using testing_support::ScopedTimeZone;

// Checks that the callers list comes out right from seven kinds of BBS store. DayOfCalls supplies
// one set of calls, the Write functions encode it as a store under BBS, and ListRow builds the
// rows expected on screen. The first test makes a whole run per kind in a directory of its own,
// compares the page, and then searches the output for values that must not appear. The other tests
// cover blank cells, the log option and a store that names no board.
bbs::LocalTime At(int day, int hour, int minute) { return {2026, 12, day, hour, minute, 0}; }

// The day the simulated clock starts on, 2026-12-22 10:00, and its callers.
std::vector<FixtureCall> DayOfCalls() {
  std::vector<FixtureCall> calls;
  // Begins on the 21st and ends after midnight: the day of the log-on decides, so the list must
  // leave it out.
  calls.push_back({"Bob Yesterday", "Bobcat", 4, "Boston", "Telnet", 9600, At(21, 23, 50), At(22, 0, 10), 30});
  calls.push_back({"Ann Archer", "Archer", 1, "Anchorage", "Telnet", 2400, At(22, 8, 5), At(22, 8, 40), 12});
  // The last value marks the call as hidden. It is the only one with the mark.
  calls.push_back({"Quinn Quiet", "Quiet One", 2, "Quito", "Telnet", 2400, At(22, 8, 30), At(22, 8, 45), 3, true});
  // 82h is the CP437 e with acute accent; the l after it ends the hex escape. A count of 1 is
  // expected on screen as "New!".
  calls.push_back({"C\x82line Cote", "Celine", 2, "Lyon", "SSH", 19200, At(22, 9, 10), At(22, 9, 20), 1});
  // Has no log-off, so stores that record open calls must show it as "Online".
  calls.push_back({"Dan Dunn", "Dunner", 3, "Denver", "RLogin", 0, At(22, 9, 55), std::nullopt, 5});
  return calls;
}

// LASTCALL.BBS as RemoteAccess writes it at each log-off: today's finished
// calls, the hidden one with its bit, a record still being written at the end.
void WriteRa(const testing_support::TempDir& dir, const std::vector<FixtureCall>& calls) {
  ConfigRecord config;
  config.BoardName = "Test Board";
  config.OperatorName = "Sam Sysop";
  config.SystemLogPath = "RA.LOG";
  const auto config_bytes = EncodeConfig(config);
  dir.Write("BBS/CONFIG.RA", std::string(config_bytes.begin(), config_bytes.end()));
  std::string records;
  for (const FixtureCall& call : calls) {
    // Drops the call from the day before and the open one, so the "ra" case expects two rows where
    // the others expect three.
    if (call.log_on.day != 22 || !call.log_off) continue;
    LastCallRecord record;
    record.Node = static_cast<std::uint8_t>(call.node);
    record.CallerName = call.name;
    record.CallerHandle = call.handle;
    record.Location = call.location;
    record.Baud = static_cast<std::uint16_t>(call.rate);
    record.Times = call.times;
    record.LogOn = testing_support::Clock(call.log_on);
    record.LogOff = testing_support::Clock(*call.log_off);
    // The hidden call stays in this file with its bit set, so leaving it out is up to the reader,
    // unlike in the stores written through Visible.
    record.Attribute = call.hidden ? kHiddenCallerBit : 0;
    const auto bytes = EncodeLastCall(record);
    records.append(bytes.begin(), bytes.end());
  }
  // Follows the whole records, which must be listed despite the stray bytes after them.
  records.append(40, 'X');
  dir.Write("BBS/LASTCALL.BBS", records);
  // Starts empty, so the lines counted after a run are that run's own.
  dir.Write("RA.LOG", "");
}

// The calls a BBS without a hidden flag records: it leaves the hidden ones
// out itself (Mystic's invisible log-ons, WWIV's SL 255, Magicka's sysop).
std::vector<FixtureCall> Visible(std::vector<FixtureCall> calls) {
  // The calls come in by value, so the caller's list keeps its hidden entry for the next store.
  std::erase_if(calls, [](const FixtureCall& call) { return call.hidden; });
  return calls;
}

std::string Upper(std::string text) {
  // Changes ASCII letters only; CP437 bytes from 80h up pass unchanged.
  for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

// talisman.ini and the two databases: every call is a row, so a caller's
// earlier calls are rows of days before, and one still on has timeoff 0.
void WriteTalisman(const testing_support::TempDir& dir, const std::vector<FixtureCall>& calls) {
  const std::filesystem::path root = dir.Path() / "BBS";
  tools::WriteBytes(root / "talisman.ini", tools::TalismanIni("Talisman Board", "Tal Sysop"));
  sqlite3* users = tools::CreateTalismanUsers(root / "data/users.sqlite3");
  sqlite3* call_log = tools::CreateTalismanCallLog(root / "data/call_log.sqlite3");
  for (const FixtureCall& call : Visible(calls)) {
    // The fixtures hold CP437 and this store gets UTF-8, yet the expected row has the 82h byte
    // again, so the run must convert it back.
    const std::string handle = testing_support::Cp437ToUtf8(call.handle);
    tools::AddTalismanUser(users, handle, testing_support::Cp437ToUtf8(call.name),
                           testing_support::Cp437ToUtf8(call.location), testing_support::PrivateValues()[2]);
    // Seconds, as the steps of 86400 per day below show.
    const std::int64_t on = bbs::FromLocal(call.log_on);
    // The count is not stored but follows from the rows: 12 calls become 11 rows, 11 days back to
    // 1 day back, each 600 seconds long, plus the row of the day itself. A count of 1 adds no
    // earlier row.
    for (std::int32_t back = call.times - 1; back >= 1; --back) {
      tools::AddTalismanCall(call_log, handle, call.node, on - back * 86400, on - back * 86400 + 600);
    }
    tools::AddTalismanCall(call_log, handle, call.node, on, call.log_off ? bbs::FromLocal(*call.log_off) : 0);
  }
  sqlite3_close(users);
  sqlite3_close(call_log);
}

// mystic.dat and callers.dat, newest last, the last record half written.
void WriteMystic(const testing_support::TempDir& dir, const std::vector<FixtureCall>& calls) {
  const std::filesystem::path root = dir.Path() / "BBS";
  tools::WriteBytes(root / "mystic.dat",
                    tools::EncodeMysticConfig("1.10 A11", "Mystic Board", "Myra Sysop", testing_support::PrivateValues()[0]));
  std::string file;
  std::int32_t number = 800;
  for (const FixtureCall& call : Visible(calls)) {
    tools::MysticCaller caller;
    caller.when = bbs::FromLocal(call.log_on);
    // Only a first call is marked and the count itself is not passed on, so the expected Times
    // cells are blank except for one "New!".
    caller.new_user = call.times == 1;
    caller.node = static_cast<std::uint8_t>(call.node);
    caller.call_number = number++;
    caller.handle = call.handle;
    caller.city = call.location;
    // The address and the e-mail are planted here so that the test can search the output for them.
    caller.ip_address = testing_support::PrivateValues()[1];
    caller.email = testing_support::PrivateValues()[2];
    file += tools::EncodeMysticCaller(caller);
  }
  // Copies the first 300 of the last 896 bytes. At least one visible call is needed: with an empty
  // file the subtraction would wrap and substr would throw.
  file += file.substr(file.size() - 896, 300);
  tools::WriteBytes(root / "data/callers.dat", file);
}

// config.json, wwiv.ini and laston.txt with the names in capitals, as WWIV
// keeps them, and a line cut short at the end.
void WriteWwiv(const testing_support::TempDir& dir, const std::vector<FixtureCall>& calls) {
  const std::filesystem::path root = dir.Path() / "BBS";
  tools::WriteBytes(root / "config.json",
                    tools::WwivConfigJson("WWIV Board", "Will Sysop", testing_support::PrivateValues()[0]));
  tools::WriteBytes(root / "wwiv.ini", "[WWIV]\n");
  std::string file;
  long number = 300;
  for (const FixtureCall& call : Visible(calls)) {
    tools::WwivLogOn log_on;
    log_on.caller_number = number++;
    // The number has already moved on: the first call is caller 300 and gets #11. The expected
    // rows show the name without this suffix.
    log_on.name_and_number = Upper(call.handle) + " #" + std::to_string(number - 290);
    log_on.when = bbs::FromLocal(call.log_on);
    log_on.city = call.location;
    // Stored as TELNET or RLOGIN, while the list is expected to show Telnet and RLogin.
    log_on.speed = Upper(call.protocol);
    file += tools::WwivLastOnLine(log_on);
  }
  file += file.substr(0, 30);
  tools::WriteBytes(root / "gfiles/laston.txt", file);
}

// last10v2.dat, users.sq3 and a node's dorinfo1.def, which names the board.
void WriteMagicka(const testing_support::TempDir& dir, const std::vector<FixtureCall>& calls) {
  const std::filesystem::path root = dir.Path() / "BBS";
  tools::WriteMagickaUsers(root / "users.sq3");
  // Sits in node1, apart from the drop file that the test writes into BBS itself; the two name
  // different boards, so the header shows which one was used.
  tools::WriteBytes(root / "node1/dorinfo1.def",
                    tools::MagickaDorInfo("Magicka Board", "Mag", "Sysop", "JANE", "DOE", "Testville"));
  std::string file;
  for (const FixtureCall& call : Visible(calls)) {
    // Passes on no node, connection or log-off, so those cells are blank in the expected rows.
    file += tools::EncodeMagickaCaller({call.handle, call.location, bbs::FromLocal(call.log_on), call.times}, true, 8);
  }
  // Repeats the first 20 bytes as an unfinished record; the list must not gain a row from it.
  file += file.substr(0, 20);
  tools::WriteBytes(root / "last10v2.dat", file);
}

// One list row as the screen shows it, the cells placed at their columns.
std::string ListRow(const std::string& number_and_name, const std::string& node, const std::string& rate,
                const std::string& log_on, const std::string& log_off, const std::string& times,
                const std::string& location) {
  // The row begins as 80 blanks and each cell overwrites as many characters as it has, so an empty
  // cell leaves blanks and later cells do not shift.
  std::string row(80, ' ');
  const auto place = [&row](int column, const std::string& text) {
    // Columns count from 1 as on the screen, string positions from 0: the node at column 23 goes
    // to position 22.
    row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  };
  place(1, number_and_name);
  place(23, node);
  place(29, rate);
  place(39, log_on);
  place(46, log_off);
  place(54, times);
  place(61, location);
  return row;
}

// Each case a fresh simulation and directory of its own, as at process start.
class BbsStoresTest : public AppTest {};

TEST_F(BbsStoresTest, EachKindListsExactlyTodaysVisibleCalls) {
  // One hour ahead of UTC with no summer time, so a mix-up of local time and UTC would show: 08:05
  // here is 07:05 UTC.
  const ScopedTimeZone zone("CET-1");
  // One kind of store: how to write it and what its run must show. The count is of line ends in
  // RA.LOG afterwards.
  struct Case {
    const char* kind;
    std::function<void(const testing_support::TempDir&)> write;
    std::vector<std::string> rows;
    std::string board;
    std::string sysop;
    int log_lines;
  };
  const std::vector<FixtureCall> calls = DayOfCalls();
  // The rows differ by what each store can tell. Only "ra" shows a rate, "synchronet" and "wwiv"
  // show the protocol; "mystic", "wwiv" and "magicka" show no log-off, and the last two no node
  // either. The last three list handles instead of names.
  const Case kCases[] = {
      {"ra", [&](const testing_support::TempDir& dir) { WriteRa(dir, calls); },
       {ListRow("01 Ann Archer", " 01    ", "2400", "08:05", "08:40", "12", "Anchorage"),
        ListRow("02 C\x82line Cote", " 02    ", "19200", "09:10", "09:20", "New!", "Lyon")},
       "Test Board", "Sam Sysop", 5},
      {"synchronet",
       [&](const testing_support::TempDir& dir) {
         // Passes the full list, hidden call included, whereas the "enigma" entry removes that
         // call before writing.
         testing_support::WriteSynchronet(dir, "BBS", "Sync Board", "Syd Sysop", calls);
       },
       {ListRow("01 Ann Archer", " 01    ", "Telnet", "08:05", "08:40", "12", "Anchorage"),
        ListRow("02 C\x82line Cote", " 02    ", "SSH", "09:10", "09:20", "New!", "Lyon"),
        ListRow("03 Dan Dunn", " 03    ", "RLogin", "09:55", "Online", "5", "Denver")},
       "Sync Board", "Syd Sysop", 0},
      {"enigma",
       [&](const testing_support::TempDir& dir) {
         std::vector<FixtureCall> shown = calls;
         std::erase_if(shown, [](const FixtureCall& call) { return call.hidden; });
         testing_support::WriteEnigma(dir, "BBS", "Enigma Board", "Edna Sysop", shown);
       },
       {ListRow("01 Ann Archer", " 01    ", "", "08:05", "08:40", "12", "Anchorage"),
        ListRow("02 C\x82line Cote", " 02    ", "", "09:10", "09:20", "New!", "Lyon"),
        ListRow("03 Dan Dunn", " 03    ", "", "09:55", "Online", "5", "Denver")},
       "Enigma Board", "Edna Sysop", 0},
      {"talisman", [&](const testing_support::TempDir& dir) { WriteTalisman(dir, calls); },
       {ListRow("01 Ann Archer", " 01    ", "", "08:05", "08:40", "12", "Anchorage"),
        ListRow("02 C\x82line Cote", " 02    ", "", "09:10", "09:20", "New!", "Lyon"),
        ListRow("03 Dan Dunn", " 03    ", "", "09:55", "Online", "5", "Denver")},
       "Talisman Board", "Tal Sysop", 0},
      {"mystic", [&](const testing_support::TempDir& dir) { WriteMystic(dir, calls); },
       {ListRow("01 Archer", " 01    ", "", "08:05", "", "", "Anchorage"),
        ListRow("02 Celine", " 02    ", "", "09:10", "", "New!", "Lyon"),
        ListRow("03 Dunner", " 03    ", "", "09:55", "", "", "Denver")},
       "Mystic Board", "Myra Sysop", 0},
      {"wwiv", [&](const testing_support::TempDir& dir) { WriteWwiv(dir, calls); },
       {ListRow("01 ARCHER", "", "Telnet", "08:05", "", "", "Anchorage"),
        ListRow("02 CELINE", "", "SSH", "09:10", "", "", "Lyon"),
        ListRow("03 DUNNER", "", "RLogin", "09:55", "", "", "Denver")},
       "WWIV Board", "Will Sysop", 0},
      {"magicka", [&](const testing_support::TempDir& dir) { WriteMagicka(dir, calls); },
       {ListRow("01 Archer", "", "", "08:05", "", "12", "Anchorage"),
        ListRow("02 Celine", "", "", "09:10", "", "New!", "Lyon"),
        ListRow("03 Dunner", "", "", "09:55", "", "5", "Denver")},
       "Magicka Board", "Mag Sysop", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    testing_support::TempDir dir;
    // Must come before the run, because paths such as RA.LOG are relative to the current
    // directory.
    std::filesystem::current_path(dir.Path());
    c.write(dir);
    // Names its board "Test BBS", which no case expects, so a matching header proves that the
    // board name came from the store.
    dir.Write("BBS/DORINFO1.DEF", DropFile(2400));
    FreshRemoteRun run;
    platform::SimPlatform& sim = run.sim;
    EXPECT_EQ(run.Run(), 0);
    run.ExpectPage(c.rows, c.board);
    // Cuts the row right after the dots: 15 for "Registered To: ", 4 for " of " and 3 for the
    // dots. For "ra" that is 15 + 9 + 4 + 10 + 3 = 41.
    EXPECT_EQ(std::string(sim.console.RowText(4)).substr(0, 15 + c.sysop.size() + 4 + c.board.size() + 3),
              "Registered To: " + c.sysop + " of " + c.board + "...");

    // Nothing private reaches the caller, the screen, stderr or the log.
    std::string seen = sim.fossil.Sent();
    // The snapshots also hold text that a later page may have overwritten on the final screen.
    for (const ScreenSnapshot& screen : run.keyboard.snapshots) {
      for (int row = 1; row <= 25; ++row) seen += screen.RowText(row);
    }
    for (const std::string& note : sim.process.TakeNotes()) seen += note;
    seen += dir.Read("RA.LOG");
    for (const std::string& value : testing_support::PrivateValues()) {
      EXPECT_EQ(seen.find(value), std::string::npos) << value;
    }
    // Covers both the real names and the handles, the latter in capitals too, since the WWIV store
    // keeps them that way.
    for (const char* absent : {"Bob Yesterday", "Bobcat", "BOBCAT", "Quinn Quiet", "Quiet One", "QUIET ONE"}) {
      EXPECT_EQ(seen.find(absent), std::string::npos) << absent;
    }
    // Other kinds keep their own logs, which the door does not know.
    const std::string log = dir.Read("RA.LOG");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.log_lines);
  }
  // The last directory of the loop belongs to a TempDir that has gone out of scope, so the
  // fixture's own becomes current again.
  std::filesystem::current_path(dir_.Path());
}

TEST_F(BbsStoresTest, CellsAStoreLacksAreBlankedOverALongName) {
  StartLocalSession();
  // RunCallersList is called directly, not through Main, so the first number and row are set by
  // hand.
  State.CallerNumber = 1;
  State.ListRow = kFirstListRow;
  bbs::Call lacking;
  // At 32 characters after "01 " the name would reach column 35, well into the node and rate
  // cells.
  lacking.Name = "Maximiliana Wolkenstein-Rodeneck";
  lacking.LogOn = "07:00";
  // Copies the long name and log-on too, so the second row differs only in the cells it fills.
  bbs::Call connected = lacking;
  connected.Node = 7;
  connected.Connection = "SSH";
  connected.Online = true;
  connected.Times = 3;
  // One key, due at 10'000 virtual milliseconds, answers the prompt.
  PressKeysForPrompts(1);
  RunCallersList(std::vector<bbs::Call>{lacking, connected});
  const std::string first = Row(7);
  // The name cell ends at column 22; the number and its blank take 3, which leaves 19 characters
  // of the name.
  EXPECT_EQ(first.substr(0, 22), "01 Maximiliana Wolkens");
  // Columns 23 to 38, the node and rate cells, must be blanks and not the rest of the name.
  EXPECT_EQ(first.substr(22, 16), std::string(16, ' ')) << first;
  // Columns 39 to 60: five characters of log-on, then 17 blanks for the log-off and the count.
  EXPECT_EQ(first.substr(38, 22), "07:00" + std::string(17, ' ')) << first;
  // The same columns, 23 to 60, with every cell filled: a value must start where its column does.
  EXPECT_EQ(Row(8).substr(22, 38), " 07   SSH       07:00  Online  3      ");
  const std::string total = "Total of 2 Callers to ";
  EXPECT_NE(Row(11).find(total), std::string::npos) << Row(11);
}

TEST_F(BbsStoresTest, LogOptionNamesTheLogForRemoteAccessToo) {
  WriteRa(dir_, DayOfCalls());
  dir_.Write("BBS/DORINFO1.DEF", DropFile(0));
  dir_.Write("OTHER.LOG", "");
  // Set before Main runs, while CONFIG.RA names RA.LOG, so the two disagree and the test shows
  // which one wins.
  State.LogPath = "OTHER.LOG";
  PressKeysForPrompts(1);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  EXPECT_EQ(dir_.Read("RA.LOG"), "");
  const std::string log = dir_.Read("OTHER.LOG");
  // Five lines, as many as the "ra" case above finds in RA.LOG: the whole log moves to the other
  // file.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << log;
  // The drop file gives the name as JANE DOE; the log must show it with small letters.
  EXPECT_NE(log.find("> Quorvane Door Excuted by Jane Doe"), std::string::npos);
}

TEST_F(BbsStoresTest, AStoreWithoutABoardNameTakesTheDropFiles) {
  testing_support::WriteEnigma(dir_, "BBS", "Unused", "Edna Sysop", {});
  // Written after WriteEnigma, so that this configuration with its empty general section is the
  // one in place at the run.
  dir_.Write("BBS/config/config.hjson", "{\n  general: {\n  }\n}\n");
  dir_.Write("BBS/DORINFO1.DEF", DropFile(0));
  PressKeysForPrompts(1);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  // Only the board falls back to the drop file, which names its sysop "Sam Sysop"; the sysop shown
  // is still the store's.
  EXPECT_EQ(Row(4).substr(0, 40), "Registered To: Edna Sysop of Test BBS...");
}

}  // namespace
}  // namespace app
