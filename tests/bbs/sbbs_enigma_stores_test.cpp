// The stores of the kinds other than RemoteAccess, read directly.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bbs/enigma_store.h"
#include "bbs/hashids.h"
#include "bbs/kinds.h"
#include "bbs/synchronet_store.h"
#include "tests/support/bbs_fixtures.h"
#include "tests/support/time_zone.h"

namespace bbs {
namespace {

using testing_support::FixtureCall;
using testing_support::TempDir;

using testing_support::ScopedTimeZone;

// A store opened for a test, together with the lines it passed to the context's note callback, so
// that a test can check both what was read and what was complained of.
struct Opened {
  std::unique_ptr<Store> store;
  std::vector<std::string> notes;
};

// Opens a store by its kind's name, with the current time handed in so that the tests fix which
// day counts as today. The result of FindKind is used at once, so the name must be a registered
// one: an unknown name such as "wildcat" gives nullptr.
Opened OpenKind(std::string_view kind, const std::filesystem::path& root, std::int64_t now) {
  Opened opened;
  StoreContext context;
  context.root = root.string();
  context.now = now;
  context.note = [&opened](std::string line) { opened.notes.push_back(std::move(line)); };
  opened.store = FindKind(kind)->Open(context);
  return opened;
}

// Drains the store until NextCall gives nothing and keeps the store's own order. The store is at
// its end afterwards, so a second run over the same one is no fresh read.
std::vector<Call> AllCalls(Store& store) {
  std::vector<Call> calls;
  while (auto call = store.NextCall()) calls.push_back(*call);
  return calls;
}

using Writer = void (*)(const TempDir&, const std::string&, const std::string&, const std::string&,
                        const std::vector<FixtureCall>&);
// Pairs a kind's name with the function that writes its fixture files, which lets one test body
// run over both kinds. The name has to match the one FindKind knows.
struct KindWriter {
  const char* kind;
  Writer write;
};
constexpr KindWriter kWriters[] = {{"synchronet", testing_support::WriteSynchronet},
                                   {"enigma", testing_support::WriteEnigma}};

// Two known ids must give their nodes. The refused ones are an empty text, the first id with its
// last letter changed, the same id one letter short, and texts with characters no id contains, so
// a damaged id gives no node rather than a wrong one.
TEST(HashidsTest, EnigmaSessionIdsNameTheirNodes) {
  EXPECT_EQ(EnigmaSessionNode("bPUQLwLm4gA"), 1);
  EXPECT_EQ(EnigmaSessionNode("aNurLQeL7B6"), 2);
  for (const char* bad : {"", "bPUQLwLm4gB", "bPUQLwLm4g", "not an id!", "\xBD\xBD"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(EnigmaSessionNode(bad));
  }
  // The literal is split after \xBD because a hex escape takes in every hex digit that follows,
  // and the C of ClientSession is one.
  const Hashids hashids("ENiGMA\xBD" "ClientSession");
  // The second number needs more than 32 bits, so the round trip also fails if either direction
  // narrows its values.
  const std::vector<std::uint64_t> numbers = {12, 1798186443512};
  EXPECT_EQ(hashids.Decode(hashids.Encode(numbers)), numbers);
  // The salt's ½ as its two UTF-8 bytes is another salt altogether.
  EXPECT_FALSE(Hashids("ENiGMA\xC2\xBD" "ClientSession").Decode("bPUQLwLm4gA"));
}

// An unquoted value runs to the end of its line, so the // stays in the name while the CR goes. A
// quoted value has its escapes undone and its quotes removed. The key must match as a whole:
// prettyBoardName and boardNameX both contain boardName and give nothing.
TEST(HjsonTest, BoardNameInEachFormHjsonAllows) {
  struct Case {
    const char* hjson;
    std::optional<std::string> name;
  };
  const Case kCases[] = {
      {"general: {\n  boardName: My Board\n}", "My Board"},
      {"{\n\t\"boardName\" : \"Quoted \\\"Board\\\"\",\n}", "Quoted \"Board\""},
      {"general: {\n  boardName: 'Single'\n}", "Single"},
      {"  boardName: Runs // to the end\r\n", "Runs // to the end"},
      {"  prettyBoardName: Not This\n", std::nullopt},
      {"  boardNameX: no\n", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.hjson);
    EXPECT_EQ(HjsonBoardName(c.hjson), c.name);
  }
}

// The offset is taken off the clock time: 13:00 at +01:00, 21:30 at +09:30 and 07:00 at -05:00 are
// all 12:00 UTC. Fractions of a second are dropped, and a time with no offset is read as UTC.
// Missing seconds, month 13, an offset without its colon and slashes in the date are refused.
TEST(EnigmaStoreTest, TimestampsWithTheirOffsets) {
  const std::int64_t noon_utc = 1'797'940'800;  // 2026-12-22 12:00 UTC
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  const Case kCases[] = {
      {"2026-12-22T12:00:00.000+00:00", noon_utc},
      {"2026-12-22T13:00:00.000+01:00", noon_utc},
      {"2026-12-22T07:00:00.123-05:00", noon_utc},
      {"2026-12-22 21:30:00+09:30", noon_utc},
      {"2026-12-22T12:00:00Z", noon_utc},
      {"2026-12-22T12:00:00", noon_utc},
      {"2024-02-29T00:00:00.000+00:00", 1'709'164'800},
      {"2026-12-22T12:00", std::nullopt},
      {"2026-13-22T12:00:00.000+00:00", std::nullopt},
      {"2026-12-22T12:00:00.000+0100", std::nullopt},
      {"2026/12/22T12:00:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseEnigmaTimestamp(c.text), c.seconds);
  }
}

TEST(KindsTest, DetectionTriesEachFingerprintAndFallsBackToRemoteAccess) {
  TempDir dir;
  // The mixed case is deliberate: the fingerprint has to be found on a case-sensitive file system
  // however the names are spelled.
  dir.Write("sbbs/CTRL/Main.ini", "name=x\n");
  dir.Write("enigma/package.json", "{\"name\":\"enigma-bbs\"}");
  dir.Write("enigma/config/config.hjson", "{}");
  std::filesystem::create_directories(dir.Path() / "enigma/db");
  // The same layout as the enigma folder, with only the package name changed. That name alone must
  // keep another Node program from being taken for this kind.
  dir.Write("other-node/package.json", "{\"name\":\"some-other-app\"}");
  dir.Write("other-node/config/config.hjson", "{}");
  std::filesystem::create_directories(dir.Path() / "other-node/db");
  dir.Write("ra/config.ra", "");
  std::filesystem::create_directories(dir.Path() / "empty");
  std::filesystem::create_directories(dir.Path() / "sbbs/node2/temp");
  // Named like a node's folder but lying below xtrn, so it must not count as part of the
  // Synchronet tree above it, while sbbs/node2 and sbbs/node2/temp must.
  std::filesystem::create_directories(dir.Path() / "sbbs/xtrn/node5");
  std::filesystem::create_directories(dir.Path() / "enigma/drop/node1");
  // A RemoteAccess config inside a Synchronet tree: the folder's own file decides, not the tree
  // around it.
  dir.Write("sbbs/xtrn/ra/CONFIG.RA", "");
  struct Case {
    const char* root;
    const char* kind;
  };
  // The roots are a kind's own folder, folders inside it as a drop file path would give them, one
  // with a trailing slash, and one that was not created at all. Each must come to a kind, since
  // detection has no failure result.
  for (const Case& c : {Case{"sbbs", "synchronet"}, Case{"sbbs/node2", "synchronet"},
                        Case{"sbbs/node2/temp/", "synchronet"}, Case{"enigma", "enigma"},
                        Case{"enigma/drop/node1", "enigma"}, Case{"sbbs/xtrn/ra", "ra"}, Case{"sbbs/xtrn/node5", "ra"},
                        Case{"other-node", "ra"}, Case{"ra", "ra"}, Case{"empty", "ra"}, Case{"missing", "ra"}}) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(DetectKind((dir.Path() / c.root).string()).name, c.kind);
  }
  // RemoteAccess is tried last, being also what matches nothing.
  EXPECT_EQ(&DefaultKind(), &Kinds().back());
  EXPECT_EQ(DefaultKind().name, "ra");
  const std::string names = KindNames();
  for (const Kind& kind : Kinds()) EXPECT_NE(names.find(kind.name), std::string::npos) << kind.name;
  EXPECT_TRUE(names.ends_with(", ra")) << names;
  // An unknown name is told by nullptr and does not fall back to the default, unlike detection.
  EXPECT_EQ(FindKind("wildcat"), nullptr);
}

// 23:50 and 00:10 UTC either side of midnight, the door run at 00:30 UTC.
TEST(StoreTest, TodayIsTheLocalDateUnderTheDoorsTimeZone) {
  const std::int64_t midnight = 1'797'897'600;  // 2026-12-22 00:00 UTC
  struct Zone {
    const char* tz;
    std::vector<std::string> log_ons;
  };
  // In these zone strings the sign counts westward: EST5 is five hours behind UTC and JST-9 nine
  // ahead. The door runs at 00:30 on the 22nd in UTC, so only the 00:10 call is today's. Under
  // EST5 it is 19:30 on the 21st and under JST-9 09:30 on the 22nd, and both calls share that
  // date.
  const Zone kZones[] = {{"UTC0", {"00:10"}}, {"EST5", {"18:50", "19:10"}}, {"JST-9", {"08:50", "09:10"}}};
  for (const KindWriter& writer : kWriters) {
    for (const Zone& zone : kZones) {
      SCOPED_TRACE(std::string(writer.kind) + " under " + zone.tz);
      // Set before ToLocal makes the fixture times and kept until the store has been read, so that
      // writing and reading agree on the local date.
      const ScopedTimeZone scoped(zone.tz);
      TempDir dir;
      std::vector<FixtureCall> calls;
      calls.push_back({"Late Larry", "Larry", 1, "L", "Telnet", 0, ToLocal(midnight - 600), ToLocal(midnight - 300), 2});
      calls.push_back({"Early Erin", "Erin", 2, "E", "SSH", 0, ToLocal(midnight + 600), ToLocal(midnight + 900), 3});
      writer.write(dir, "root", "B", "S", calls);
      Opened opened = OpenKind(writer.kind, dir.Path() / "root", midnight + 1800);
      std::vector<std::string> log_ons;
      for (const Call& call : AllCalls(*opened.store)) log_ons.emplace_back(call.LogOn.View());
      EXPECT_EQ(log_ons, zone.log_ons);
      EXPECT_TRUE(opened.notes.empty());
    }
  }
}

// Each case writes a good store, replaces one of its files with something unreadable, and expects
// the door to carry on with an empty list and one line saying why.
TEST(StoreTest, AStoreThatCannotBeReadIsOneNoteAndNoCalls) {
  struct Case {
    const char* kind;
    const char* breaking;  // the file made unreadable
    bool fifo = false;     // a FIFO in its place, which no writer opens: never waited on
  };
  for (const Case& c : {Case{"synchronet", "data/logon.jsonl"}, Case{"enigma", "db/system.sqlite3"},
                        Case{"enigma", "db/user.sqlite3"}, Case{"enigma", "db/system.sqlite3", true},
                        Case{"enigma", "db/user.sqlite3", true}}) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.breaking + (c.fifo ? " (FIFO)" : ""));
    TempDir dir;
    const FixtureCall call{"Ann", "Ann", 1, "A", "Telnet", 0, {2026, 12, 22, 9, 0, 0}, std::nullopt, 1};
    for (const KindWriter& writer : kWriters) {
      // The string_view makes this a comparison of the texts; two plain char pointers would be
      // compared by address.
      if (std::string_view(writer.kind) == c.kind) writer.write(dir, "root", "Board", "Sysop", {call});
    }
    // The good file has to go first, as neither mkfifo nor create_directories can put its result
    // where a regular file stands.
    std::filesystem::remove(dir.Path() / "root" / c.breaking);
    // A directory in its place: there, but not a file the store can read.
    if (c.fifo) {
      // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does
      // here, so a store that used a plain blocking open would hang the test.
      ASSERT_EQ(::mkfifo((dir.Path() / "root" / c.breaking).c_str(), 0600), 0);
    } else {
      std::filesystem::create_directories(dir.Path() / "root" / c.breaking);
    }
    Opened opened = OpenKind(c.kind, dir.Path() / "root", FromLocal({2026, 12, 22, 10, 0, 0}));
    // The calls are drained before the notes are counted, so a complaint made while reading counts
    // as well as one made on opening.
    EXPECT_TRUE(AllCalls(*opened.store).empty());
    ASSERT_EQ(opened.notes.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    // The note must also stay on one line, which the last check holds it to.
    EXPECT_EQ(opened.notes[0].rfind("quorva: ", 0), 0u) << opened.notes[0];
    EXPECT_NE(opened.notes[0].find("no callers listed"), std::string::npos) << opened.notes[0];
    EXPECT_EQ(opened.notes[0].find('\n'), std::string::npos);
  }
}

// Keys match in any case, with = or a colon after them. The colon form takes a quoted value, where
// the outer blanks are kept and \x41 becomes A; the = form takes the rest of the line as it is,
// semicolon included. The name under [dir] must not replace the one above the first section.
TEST(SynchronetStoreTest, MainIniNamesInEachFormSynchronetWrites) {
  TempDir dir;
  dir.Write("sbbs/ctrl/main.ini",
            "; comment\r\nNAME : \"  Spaced \\\"Board\\\" \\x41 \"\r\nOperator=Opal ; not a comment\r\n"
            "password=hunter2-secret\r\n[dir]\r\nname=Not the board\r\n");
  Opened opened = OpenKind("synchronet", dir.Path() / "sbbs", 0);
  EXPECT_EQ(opened.store->BoardName().View(), "  Spaced \"Board\" A ");
  EXPECT_EQ(opened.store->SysopName().View(), "Opal ; not a comment");
}

// A BBS may append while the door reads. A line without its newline is held back until the rest
// arrives, then given once and joined: the fixture's cut-off ending plus "net" has to read as
// Telnet.
TEST(SynchronetStoreTest, LinesAppendedWhileReadingAreShownOnceWhole) {
  const ScopedTimeZone zone("UTC0");
  TempDir dir;
  const bbs::LocalTime nine = {2026, 12, 22, 9, 0, 0};
  testing_support::WriteSynchronet(dir, "sbbs", "B", "S",
                                   {{"Ann", "Ann", 1, "A", "Telnet", 0, nine, std::nullopt, 1}});
  const std::filesystem::path logons = dir.Path() / "sbbs/data/logon.jsonl";
  Opened opened = OpenKind("synchronet", dir.Path() / "sbbs", FromLocal(nine) + 3600);
  // Reads the one whole line first, so the store has already met the unfinished one when the file
  // grows.
  ASSERT_TRUE(opened.store->NextCall());
  // The half-written line at the end is finished, and another is begun.
  {
    // The block closes the stream, which flushes the new bytes to the file before the store is
    // asked again.
    std::ofstream out(logons, std::ios::app | std::ios::binary);
    out << "net\",\"user\":{\"alias\":\"Bea\",\"name\":\"Bea\"},\"node\":2}\n{\"time\":1";
  }
  const auto added = opened.store->NextCall();
  ASSERT_TRUE(added);
  EXPECT_EQ(added->Handle.View(), "Bea");
  EXPECT_EQ(added->Connection.View(), "Telnet");
  // The second record has no newline yet, so it is not a call.
  EXPECT_FALSE(opened.store->NextCall());
}

TEST(SynchronetStoreTest, TheDailyRenameWhileReadingLeavesTheListWhole) {
  const ScopedTimeZone zone("UTC0");
  TempDir dir;
  std::vector<FixtureCall> calls;
  for (int minute = 0; minute < 3; ++minute) {
    calls.push_back({"Caller", "C" + std::to_string(minute), 1, "X", "SSH", 0, {2026, 12, 22, 9, minute, 0},
                     bbs::LocalTime{2026, 12, 22, 9, minute, 30}, 2});
  }
  testing_support::WriteSynchronet(dir, "sbbs", "B", "S", calls);
  const std::filesystem::path data = dir.Path() / "sbbs/data";
  Opened opened = OpenKind("synchronet", dir.Path() / "sbbs", FromLocal({2026, 12, 22, 10, 0, 0}));
  // One call is taken before the rename, so the store is partway through the old file when its
  // name changes.
  ASSERT_TRUE(opened.store->NextCall());
  // The event keeps the old file as logon.0.jsonl and the BBS starts a new one.
  std::filesystem::rename(data / "logon.jsonl", data / "logon.0.jsonl");
  dir.Write("sbbs/data/logon.jsonl", "{\"time\":1797930000,\"user\":{\"alias\":\"New\"},\"node\":1}\n");
  std::vector<std::string> rest;
  while (const auto call = opened.store->NextCall()) rest.emplace_back(call->Handle.View());
  // An open file stays the same file through a rename. The store must finish C1 and C2 from it and
  // not go over to the new file under the old name, whose caller New would then turn up.
  EXPECT_EQ(rest, (std::vector<std::string>{"C1", "C2"}));
}

// A time that is out of range drops the whole call, while a bad count of log-ons only leaves Times
// empty. Fractions are cut, so 5.9 gives 5. The range has to be checked before converting:
// 4294967297 is 2^32 + 1 and would pass for 1 if narrowed, and converting a double beyond the
// integer's range is undefined in C++.
TEST(SynchronetStoreTest, NumbersNoWholeNumberCanHoldAreSkipped) {
  const ScopedTimeZone zone("UTC0");
  struct Case {
    const char* time;
    const char* logons;
    bool listed;
    std::optional<std::int32_t> times;
  };
  // 1797930000 is 09:00 on the day the door runs.
  const Case cases[] = {
      {"1797930000", "5", true, 5},
      {"1797930000.75", "5.9", true, 5},
      {"1.79793e+33", "5", false, std::nullopt},
      {"-1e300", "5", false, std::nullopt},
      {"18446744073709551615", "5", false, std::nullopt},
      {"9223372036854775807", "5", false, std::nullopt},
      {"-9223372036854775808", "5", false, std::nullopt},
      {"1797930000", "1e300", true, std::nullopt},
      {"1797930000", "-1e300", true, std::nullopt},
      {"1797930000", "18446744073709551615", true, std::nullopt},
      {"1797930000", "4294967297", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.time) + " / " + c.logons);
    TempDir dir;
    dir.Write("sbbs/data/logon.jsonl", std::string("{\"time\":") + c.time +
                                           ",\"user\":{\"alias\":\"Ann\",\"stats\":{\"total_logons\":" +
                                           c.logons + "}},\"node\":1}\n");
    Opened opened = OpenKind("synchronet", dir.Path() / "sbbs", FromLocal({2026, 12, 22, 10, 0, 0}));
    const std::vector<Call> calls = AllCalls(*opened.store);
    ASSERT_EQ(calls.size(), c.listed ? 1u : 0u);
    // With no call listed there is no calls[0] to look at.
    if (!c.listed) continue;
    EXPECT_EQ(calls[0].LogOn.View(), "09:00");
    EXPECT_EQ(calls[0].Times, c.times);
  }
}

// Another connection holds the database for 300 ms. The store must wait and then list both calls
// without a note, rather than report the lock as a failure.
TEST(EnigmaStoreTest, ALockedDatabaseIsWaitedFor) {
  TempDir dir;
  const bbs::LocalTime nine = {2026, 12, 22, 9, 0, 0};
  testing_support::WriteEnigma(dir, "enigma", "B", "S",
                               {{"Ann", "Ann", 1, "A", "", 0, nine, std::nullopt, 1},
                                {"Bea", "Bea", 2, "B", "", 0, {2026, 12, 22, 9, 5, 0}, std::nullopt, 4}});
  // A rollback journal, as before 2026-04: a writer there shuts readers out.
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open((dir.Path() / "enigma/db/system.sqlite3").c_str(), &writer), SQLITE_OK);
  // The lock is taken before the thread starts and before the store is opened, so the store is
  // certain to meet it.
  testing_support::Sql(writer, "PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE;");
  // This thread alone uses the connection until it is joined; only then is the handle closed.
  std::thread release([writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    testing_support::Sql(writer, "COMMIT;");
  });
  const auto start = std::chrono::steady_clock::now();
  Opened opened = OpenKind("enigma", dir.Path() / "enigma", FromLocal(nine) + 3600);
  const auto waited = std::chrono::steady_clock::now() - start;
  release.join();
  sqlite3_close(writer);
  // Somewhat less than the 300 ms held, since the clock starts after the thread does and part of
  // its sleep may already be over.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_EQ(AllCalls(*opened.store).size(), 2u);
  EXPECT_TRUE(opened.notes.empty());
}

}  // namespace
}  // namespace bbs
