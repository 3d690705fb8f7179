// The four stores read as the list reads them: names, today's visible calls
// oldest first, nothing private, one note for what cannot be read.
#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bbs/magicka_store.h"
#include "bbs/mystic_store.h"
#include "bbs/talisman_store.h"
#include "bbs/wwiv_store.h"
#include "tests/bbs/store_test_support.h"
#include "tools/sample_magicka.h"
#include "tools/sample_mystic.h"
#include "tools/sample_talisman.h"
#include "tools/sample_wwiv.h"
#include "tools/store_records.h"

namespace bbs {
namespace {

namespace fs = std::filesystem;

// What each fixture holds beside the list's fields; none may reach a row.
const char* const kSecrets[] = {"203.0.113.", "198.51.100.", "example.", "SECRETPW", "SYSPASS",
                                "9f86d081", "s4lt", "555 0199", "555-0100"};

// ---- Fixtures: a yesterday's call, today's calls, a half-written last one --

void WriteMysticFixture(const fs::path& root) {
  tools::WriteBytes(root / "mystic.dat", tools::EncodeMysticConfig("1.10 A11", "Mystic Fixture", "Sy Sop", "SECRETPW"));
  std::string file;
  int number = 500;
  // Gives every record an address, a host name and an email beside its visible fields, so the
  // privacy test has something to find in the file. The call numbers count up from 500 in the
  // order the records are added.
  auto add = [&](std::int64_t when, const char* handle, const char* city, std::uint8_t node, bool new_user) {
    tools::MysticCaller caller;
    caller.when = when;
    caller.handle = handle;
    caller.city = city;
    caller.node = node;
    caller.new_user = new_user;
    caller.call_number = number++;
    caller.ip_address = "203.0.113.9";
    caller.host_name = "host.example.org";
    caller.email = "someone@example.org";
    return tools::EncodeMysticCaller(caller);
  };
  // 19:00 on the 24th, so it must be missing from a list of the 25th.
  file += add(AtUtc(-5, 0), "Yesterday", "Oslo", 1, false);
  file += add(AtUtc(9, 5), "Zeus", "Budapest, HU", 1, false);
  file += add(AtUtc(11, 40), "Ripcord", "Lagos, NG", 4, true);
  // These are single code page 437 bytes, which come out unchanged in the expected row. The
  // literal is split after \x82 because a hex escape takes every hex digit that follows, and "bec"
  // would be swallowed.
  file += add(AtUtc(14, 20), "Fran\x87ois", "Qu\x82" "bec, CA", 12, false);
  // Keeps the first 400 bytes of the record, like a write caught half way. Its time is within
  // today, so it is the cut alone that keeps it out of the expected rows.
  file += add(AtUtc(14, 50), "Halfway", "Nowhere", 2, false).substr(0, 400);
  tools::WriteBytes(root / "data" / "callers.dat", file);
}

void WriteWwivFixture(const fs::path& root) {
  tools::WriteBytes(root / "config.json", tools::WwivConfigJson("WWIV Fixture", "Sy Sop", "SYSPASS"));
  tools::WriteBytes(root / "wwiv.ini", "[WWIV]\n");
  // Builds a complete line from the parts the rows depend on. The speed text decides two fields:
  // "TELNET" is expected back as connection "Telnet" with no rate, "14400" as a rate with no
  // connection.
  auto line = [](long number, const char* name, std::int64_t when, const char* city, const char* state,
                 const char* country, const char* speed) {
    tools::WwivLogOn log_on;
    log_on.caller_number = number;
    log_on.name_and_number = name;
    log_on.when = when;
    log_on.city = city;
    log_on.state = state;
    log_on.country = country;
    log_on.speed = speed;
    return tools::WwivLastOnLine(log_on);
  };
  std::string file;
  file += line(90, "YESTERDAY #3", AtUtc(-2, 0), "Oslo", "", "NOR", "TELNET");
  // The state is empty here, and the expected location is "Budapest, HUN", with no gap or doubled
  // comma where the state would be.
  file += line(91, "ZEUS #1", AtUtc(9, 5), "Budapest", "", "HUN", "TELNET");
  // Written by the other line helper, with a language in it and no place set, so the expected row
  // has connection SSH and an empty location.
  tools::WwivLogOn ripcord;
  ripcord.caller_number = 92;
  ripcord.name_and_number = "RIPCORD #17";
  ripcord.when = AtUtc(11, 40);
  ripcord.speed = "SSH";
  file += tools::WwivLastOnLanguageLine(ripcord, "English");
  // A seven-digit caller number, and a colour code the caller typed into a field.
  file += line(1234567, "MOONDOG #5", AtUtc(14, 20), "Tuc|07son", "AZ", "USA", "14400");
  // Only the first 40 characters of the last line are kept. The reader must drop it without a
  // note, as the fixture's test expects none.
  file += line(1234568, "HALFWAY #9", AtUtc(14, 50), "Nowhere", "", "", "TELNET").substr(0, 40);
  tools::WriteBytes(root / "gfiles" / "laston.txt", file);
}

void WriteMagickaFixture(const fs::path& root) {
  tools::WriteMagickaUsers(root / "users.sq3");
  fs::create_directories(root / "node1");  // no drop file yet: the next node names the board
  tools::WriteBytes(root / "node2" / "dorinfo1.def",
                    tools::MagickaDorInfo("Magicka Fixture", "Sy", "Sop", "ZEUS", "", "Budapest"));
  // In text order "node10" comes before "node2", so a reader that sorted directory names as text
  // would show this board's name instead of node2's.
  tools::WriteBytes(root / "node10" / "dorinfo1.def",
                    tools::MagickaDorInfo("Not This One", "Other", "Sysop", "X", "Y", "Z"));
  std::string file;
  file += tools::EncodeMagickaCaller({"Yesterday", "Oslo", AtUtc(-1, 0), 40}, true, 8);
  file += tools::EncodeMagickaCaller({"Zeus", "Budapest, HU", AtUtc(9, 5), 212}, true, 8);
  // The last number is the caller's total of calls. A total of 1 is what the expected row shows as
  // "new", while Zeus with 212 is not.
  file += tools::EncodeMagickaCaller({"Ripcord", "Lagos, NG", AtUtc(11, 40), 1}, true, 8);
  file += tools::EncodeMagickaCaller({"Fran\x87ois", "Qu\x82" "bec, CA", AtUtc(14, 20), 74}, true, 8);
  // Thirty bytes of a record, cut short like the last one of the other file-based fixtures.
  file += tools::EncodeMagickaCaller({"Halfway", "Nowhere", AtUtc(14, 50), 3}, true, 8).substr(0, 30);
  tools::WriteBytes(root / "last10v2.dat", file);
}

// Talisman keeps people and calls in two databases, so a row joins them by handle. There is no
// half-written row here; the open call at the end stands for a caller still online instead.
void WriteTalismanFixture(const fs::path& root) {
  tools::WriteBytes(root / "talisman.ini", tools::TalismanIni("Talisman Fixture", "Sy Sop"));
  sqlite3* users = tools::CreateTalismanUsers(root / "data" / "users.sqlite3");
  tools::AddTalismanUser(users, "Zeus", "Zoltan Varga", "Budapest, HU", "zeus@example.net");
  // With no real name and no location, the row shows the handle in the name's place and leaves the
  // location empty.
  tools::AddTalismanUser(users, "Ripcord", "", "", "rip@example.net");
  // UTF-8 here, code page 437 in the row: C3 A7 becomes 87, C3 A9 becomes 82, and the four-byte
  // emoji, which that code page lacks, becomes a single "?".
  tools::AddTalismanUser(users, "Fran\xC3\xA7ois", "Fran\xC3\xA7ois L\xC3\xA9vesque", "Qu\xC3\xA9" "bec \xF0\x9F\x8D\x81",
                         "fl@example.net");
  sqlite3_close(users);
  sqlite3* calls = tools::CreateTalismanCallLog(root / "data" / "call_log.sqlite3");
  // Zeus's three earlier calls are not listed but still count, so the 09:05 call is expected as
  // his 4th and the 13:00 call as his 5th.
  tools::AddTalismanCall(calls, "Zeus", 1, AtUtc(-72, 0), AtUtc(-71, 30));
  tools::AddTalismanCall(calls, "Zeus", 2, AtUtc(-48, 0), AtUtc(-47, 30));
  tools::AddTalismanCall(calls, "Zeus", 1, AtUtc(-3, 0), AtUtc(-2, 45));  // yesterday
  tools::AddTalismanCall(calls, "Zeus", 1, AtUtc(9, 5), AtUtc(9, 47));
  tools::AddTalismanCall(calls, "Ripcord", 4, AtUtc(11, 40), AtUtc(12, 2));
  tools::AddTalismanCall(calls, "Zeus", 3, AtUtc(13, 0), AtUtc(13, 10));
  tools::AddTalismanCall(calls, "Fran\xC3\xA7ois", 12, AtUtc(14, 20), 0);  // still online
  sqlite3_close(calls);
}

// Lets one test body run over all stores through plain function pointers. The paths a fixture or
// sample writes are relative to the root it is given, so each test can use a fresh directory.
struct Kind {
  const char* name;
  bool (*looks_like)(const std::string&);
  std::unique_ptr<Store> (*open)(const StoreContext&);
  void (*write_fixture)(const fs::path&);
  void (*write_sample)(const fs::path&, std::int64_t);
  const char* callers_file;  // the store of calls, relative to the root
};

// Tests find entries by name and some branch on it, so a new kind also needs its case in those
// branches: the time zone test treats any name it does not list as talisman.
const Kind kKinds[] = {
    {"mystic", LooksLikeMystic, OpenMysticStore, WriteMysticFixture, tools::WriteMysticSample, "data/callers.dat"},
    {"wwiv", LooksLikeWwiv, OpenWwivStore, WriteWwivFixture, tools::WriteWwivSample, "gfiles/laston.txt"},
    {"magicka", LooksLikeMagicka, OpenMagickaStore, WriteMagickaFixture, tools::WriteMagickaSample, "last10v2.dat"},
    {"talisman", LooksLikeTalisman, OpenTalismanStore, WriteTalismanFixture, tools::WriteTalismanSample,
     "data/call_log.sqlite3"},
};

// Later than every fixture call, the last being at 14:50, so no fixture call is missing merely for
// lying in the future.
constexpr std::int64_t kNow = AtUtc(15, 0);

class StoresTest : public ::testing::Test {
 protected:
  // The expected log-on texts are UTC clock times, so the zone is fixed for the whole test,
  // whatever the machine's own zone is.
  ScopedTimeZone utc_{"UTC"};
};

TEST_F(StoresTest, TodaysVisibleCallsOldestFirstWithWhatEachStoreKeeps) {
  struct Case {
    const char* kind;
    const char* board;
    const char* sysop;
    std::vector<std::string> rows;
  } const cases[] = {
      {"mystic", "Mystic Fixture", "Sy Sop",
       {"1|Zeus|Zeus|-||09:05||-|-|-|Budapest, HU", "4|Ripcord|Ripcord|-||11:40||-|-|new|Lagos, NG",
        "12|Fran\x87ois|Fran\x87ois|-||14:20||-|-|-|Qu\x82" "bec, CA"}},
      {"wwiv", "WWIV Fixture", "Sy Sop",
       {"-|ZEUS|ZEUS|-|Telnet|09:05||-|-|-|Budapest, HUN", "-|RIPCORD|RIPCORD|-|SSH|11:40||-|-|-|",
        "-|MOONDOG|MOONDOG|14400||14:20||-|-|-|Tucson, AZ, USA"}},
      {"magicka", "Magicka Fixture", "Sy Sop",
       {"-|Zeus|Zeus|-||09:05||-|212|-|Budapest, HU", "-|Ripcord|Ripcord|-||11:40||-|1|new|Lagos, NG",
        "-|Fran\x87ois|Fran\x87ois|-||14:20||-|74|-|Qu\x82" "bec, CA"}},
      {"talisman", "Talisman Fixture", "Sy Sop",
       {"1|Zoltan Varga|Zeus|-||09:05|09:47|-|4|-|Budapest, HU", "4|Ripcord|Ripcord|-||11:40|12:02|-|1|new|",
        "3|Zoltan Varga|Zeus|-||13:00|13:10|-|5|-|Budapest, HU",
        "12|Fran\x87ois L\x82vesque|Fran\x87ois|-||14:20||online|1|new|Qu\x82" "bec ?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The result is dereferenced at once, so each case's kind must be spelled exactly as in
    // kKinds.
    const Kind& kind = *std::find_if(std::begin(kKinds), std::end(kKinds),
                                     [&](const Kind& k) { return std::string(k.name) == c.kind; });
    TempRoot root;
    kind.write_fixture(root.Path());
    ASSERT_TRUE(kind.looks_like(root.Path().string()));
    const StoreRead read = ReadStore(kind.open, root.Path(), kNow);
    EXPECT_EQ(read.board, c.board);
    EXPECT_EQ(read.sysop, c.sysop);
    // Comparing the whole list checks the order too, and that neither yesterday's calls nor the
    // cut record slipped in.
    EXPECT_EQ(RowTexts(read.calls), c.rows);
    // The streamed front() is evaluated only when the expectation fails, and then there is a note
    // to show.
    EXPECT_TRUE(read.notes.empty()) << read.notes.front();
  }
}

TEST_F(StoresTest, EachSampleIsRecognisedAsItsOwnKindOnly) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TempRoot root;
    kind.write_sample(root.Path(), kNow);
    for (const Kind& other : kKinds) {
      // Both loops walk the same array by reference, so comparing addresses tells whether this is
      // the kind whose sample was written.
      EXPECT_EQ(other.looks_like(root.Path().string()), &other == &kind) << other.name;
    }
    const StoreRead read = ReadStore(kind.open, root.Path(), kNow);
    EXPECT_TRUE(read.notes.empty()) << read.notes.front();
    EXPECT_FALSE(read.board.empty());
    EXPECT_EQ(read.sysop, "Halvard Berg");
    EXPECT_GE(read.calls.size(), 6u);
    // Log-on texts are "HH:MM" with leading zeros, so within one day comparing them as text orders
    // them by time: "09:05" sorts before "11:40".
    EXPECT_TRUE(std::is_sorted(read.calls.begin(), read.calls.end(),
                               [](const Call& a, const Call& b) { return a.LogOn.View() < b.LogOn.View(); }));
    for (const Call& call : read.calls) EXPECT_NE(call.Handle.String(), "Night Shift") << "yesterday's caller";
  }
  TempRoot empty;
  for (const Kind& kind : kKinds) EXPECT_FALSE(kind.looks_like(empty.Path().string())) << kind.name;
}

TEST_F(StoresTest, NothingPrivateReachesTheRowsOrTheNames) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    for (const bool sample : {false, true}) {
      TempRoot root;
      if (sample) {
        kind.write_sample(root.Path(), kNow);
      } else {
        kind.write_fixture(root.Path());
      }
      const StoreRead read = ReadStore(kind.open, root.Path(), kNow);
      std::string everything = read.board + "\n" + read.sysop + "\n";
      for (const Call& call : read.calls) everything += RowText(call) + "\n";
      // Notes are searched as well, because an error message could quote a line of the file it
      // complains about.
      for (const std::string& note : read.notes) everything += note + "\n";
      // The files do hold them, for the test to mean anything.
      std::string files;
      for (const auto& entry : fs::recursive_directory_iterator(root.Path())) {
        if (!entry.is_regular_file()) continue;
        // Binary mode and a plain byte copy let the search see database pages and packed records
        // just as they lie on disk.
        std::ifstream in(entry.path(), std::ios::binary);
        files.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      int held = 0;
      for (const char* secret : kSecrets) {
        if (files.find(secret) != std::string::npos) ++held;
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
      }
      // Guards against passing emptily: if the writers stopped storing private data, the searches
      // above would find nothing and prove nothing. The Mystic fixture holds at least three: its
      // address, host name and password.
      EXPECT_GE(held, 2);
    }
  }
}

TEST_F(StoresTest, AnUnreadableStoreIsOneNoteAndNoCalls) {
  struct Damage {
    const char* what;
    void (*apply)(const fs::path& file);
  } const damages[] = {
      {"missing", [](const fs::path& file) { fs::remove(file); }},
      {"a FIFO, which must not be waited on", [](const fs::path& file) {
         fs::remove(file);
         // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so
         // a reader that opened it plainly would hang the test.
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
       }},
      {"a directory", [](const fs::path& file) {
         // A directory can be opened read-only on POSIX systems although reading it fails, so a
         // successful open is not enough for the store to go on.
         fs::remove(file);
         fs::create_directory(file);
       }},
  };
  for (const Kind& kind : kKinds) {
    for (const Damage& damage : damages) {
      SCOPED_TRACE(std::string(kind.name) + ", " + damage.what);
      TempRoot root;
      kind.write_fixture(root.Path());
      // Only the calls are damaged; the board's other files stay intact, so the single note must
      // be about this file.
      damage.apply(root.Path() / kind.callers_file);
      const StoreRead read = ReadStore(kind.open, root.Path(), kNow);
      EXPECT_TRUE(read.calls.empty());
      ASSERT_EQ(read.notes.size(), 1u);
      EXPECT_NE(read.notes[0].find(kind.callers_file), std::string::npos) << read.notes[0];
      EXPECT_EQ(read.notes[0].find('\n'), std::string::npos);
    }
  }
}

TEST_F(StoresTest, WithoutItsNamesOrItsPeopleAStoreStillListsItsCalls) {
  struct Case {
    const char* kind;
    const char* what;
    void (*damage)(const fs::path& root);
    const char* named_in_note;
    std::string first_row;
  } const cases[] = {
      {"magicka", "no node has a drop file", [](const fs::path& root) {
         // node1 never had a drop file, so removing these two leaves no node to name the board.
         fs::remove(root / "node2" / "dorinfo1.def");
         fs::remove(root / "node10" / "dorinfo1.def");
       },
       "dorinfo1.def", "-|Zeus|Zeus|-||09:05||-|212|-|Budapest, HU"},
      {"wwiv", "config.json without the names", [](const fs::path& root) {
         // Still valid JSON with a password in it, so the note about the missing names is tempted
         // to quote a secret; the check for SYSPASS below covers that.
         tools::WriteBytes(root / "config.json", R"({"config":{"systempw":"SYSPASS"}})");
       },
       "config.json", "-|ZEUS|ZEUS|-|Telnet|09:05||-|-|-|Budapest, HUN"},
      {"talisman", "users.sqlite3 gone", [](const fs::path& root) { fs::remove(root / "data" / "users.sqlite3"); },
       "users.sqlite3", "1|Zeus|Zeus|-||09:05|09:47|-|4|-|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + ": " + c.what);
    const Kind& kind = *std::find_if(std::begin(kKinds), std::end(kKinds),
                                     [&](const Kind& k) { return std::string(k.name) == c.kind; });
    TempRoot root;
    kind.write_fixture(root.Path());
    c.damage(root.Path());
    const StoreRead read = ReadStore(kind.open, root.Path(), kNow);
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_NE(read.notes[0].find(c.named_in_note), std::string::npos) << read.notes[0];
    EXPECT_EQ(read.notes[0].find("SYSPASS"), std::string::npos);
    ASSERT_FALSE(read.calls.empty());
    // The first row shows what survives: without users.sqlite3, Zeus's name falls back to his
    // handle and his location is empty, but his count stays 4 because it comes from the call log.
    EXPECT_EQ(RowText(read.calls.front()), c.first_row);
  }
}

TEST_F(StoresTest, AHugeOrDamagedStoreIsRefusedNotRead) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TempRoot root;
    kind.write_fixture(root.Path());
    const fs::path file = root.Path() / kind.callers_file;
    if (std::string(kind.name) == "talisman") {
      tools::WriteBytes(file, std::string(4096, 'x'));  // not a database
    } else {
      // Growing the file keeps the fixture's good records at its start, so an empty list shows
      // that the file was refused as a whole, not read until the zeros began.
      fs::resize_file(file, std::uintmax_t{1} << 31);  // sparse: 2 GiB of nothing
    }
    const auto started = std::chrono::steady_clock::now();
    const StoreRead read = ReadStore(kind.open, root.Path(), kNow);
    // A reader that went through all 2 GiB before giving up would risk exceeding this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_TRUE(read.calls.empty());
    EXPECT_EQ(read.notes.size(), 1u);
  }
}

// A day under two time zones: at 23:30 UTC it is already the 26th in Berlin
// (00:30) and still the 25th in New York (18:30). Each BBS writes its records
// under the zone it runs in, as the door then reads them.
TEST_F(StoresTest, TodayIsTheLocalDayUnderTheTimeZone) {
  // One moment for both zones, so only the zone changes which calls are today's. Berlin's day
  // began at 23:00 UTC, which leaves out the 22:45 call; in New York both calls fall on the 25th,
  // at 17:45 and 18:20.
  const std::int64_t now = AtUtc(23, 30);
  const std::int64_t before = AtUtc(22, 45);  // Berlin 23:45 on the 25th
  const std::int64_t after = AtUtc(23, 20);   // Berlin 00:20 on the 26th
  struct Zone {
    const char* tz;
    std::vector<std::string> log_ons;
  } const zones[] = {
      {"Europe/Berlin", {"00:20"}},
      {"America/New_York", {"17:45", "18:20"}},
  };
  for (const Zone& zone : zones) {
    // Takes over from the fixture's UTC until the end of this pass, covering both the writing of
    // the records and the reading.
    ScopedTimeZone tz(zone.tz);
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(std::string(kind.name) + " under " + zone.tz);
      TempRoot root;
      kind.write_fixture(root.Path());  // for the names and the fingerprint
      const fs::path file = root.Path() / kind.callers_file;
      const std::string name(kind.name);
      if (name == "mystic") {
        tools::MysticCaller first{before, false, 1, 1, "Before", "", "", "", ""};
        tools::MysticCaller second{after, false, 1, 2, "After", "", "", "", ""};
        tools::WriteBytes(file, tools::EncodeMysticCaller(first) + tools::EncodeMysticCaller(second));
      } else if (name == "wwiv") {
        tools::WwivLogOn first{1, "BEFORE #1", before, "", "", "", "TELNET", 1};
        tools::WwivLogOn second{2, "AFTER #2", after, "", "", "", "TELNET", 1};
        tools::WriteBytes(file, tools::WwivLastOnLine(first) + tools::WwivLastOnLine(second));
      } else if (name == "magicka") {
        tools::WriteBytes(file, tools::EncodeMagickaCaller({"Before", "", before, 2}, true, 8) +
                                    tools::EncodeMagickaCaller({"After", "", after, 3}, true, 8));
      } else {
        // The fixture's log already has its table and calls, so it is removed and a new one made
        // to hold just these two.
        fs::remove(file);
        sqlite3* calls = tools::CreateTalismanCallLog(file);
        tools::AddTalismanCall(calls, "Before", 1, before, before + 60);
        tools::AddTalismanCall(calls, "After", 1, after, after + 60);
        sqlite3_close(calls);
      }
      const StoreRead read = ReadStore(kind.open, root.Path(), now);
      std::vector<std::string> log_ons;
      for (const Call& call : read.calls) log_ons.push_back(call.LogOn.String());
      EXPECT_EQ(log_ons, zone.log_ons);
    }
  }
}

}  // namespace
}  // namespace bbs
