// The stores' parsers on the bytes alone: line forms, layouts, versions and
// names, the cases a BBS's files come in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/magicka_store.h"
#include "bbs/mystic_store.h"
#include "bbs/store_bytes.h"
#include "bbs/talisman_store.h"
#include "bbs/wwiv_store.h"
#include "tests/bbs/store_test_support.h"
#include "tools/store_records.h"

namespace bbs {
namespace {

// Three in the afternoon of the day the records are written for. A record from before that day's
// midnight is not today's and is left out.
constexpr std::int64_t kNow = AtUtc(15, 0);

// Runs every parser test under UTC, so that the times given through AtUtc appear in the rows with
// the same hour and minute.
class StoreParsersTest : public ::testing::Test {
 protected:
  ScopedTimeZone utc_{"UTC"};
};

// A network speed such as TELNET or SSH becomes the connection's name with no rate, 2400 is kept
// as a rate, and LOCAL gives rate 0. The ending " #1" is cut from the name only when digits follow
// the #, so NUMBER #ONE stays whole. Removing colour codes has to be repeated: in ZE|#|#12US
// taking out |#1 leaves ZE|#2US, which holds a new code, and only the next pass gives ZEUS.
TEST_F(StoreParsersTest, WwivLastOnLinesInBothFormsAndAllTheirSpeeds) {
  // Builds a line at 10:30 in the city form, leaving each case to vary only the name, place and
  // speed.
  auto city_line = [](long number, const char* name, const char* city, const char* state, const char* country,
                      const char* speed) {
    return tools::WwivLastOnLine({number, name, AtUtc(10, 30), city, state, country, speed, 2});
  };
  struct Case {
    const char* what;
    std::string line;
    // The rows expected from the line; none where it is from yesterday, cut short or no log-on
    // line, since such a line is skipped without a failure.
    std::vector<std::string> rows;
  } const cases[] = {
      {"city form, telnet", city_line(12, "ZEUS #1", "Budapest", "", "HUN", "TELNET"),
       {"-|ZEUS|ZEUS|-|Telnet|10:30||-|-|-|Budapest, HUN"}},
      {"rlogin", city_line(12, "ZEUS #1", "", "", "", "RLOGIN"), {"-|ZEUS|ZEUS|-|RLogin|10:30||-|-|-|"}},
      {"a modem's rate", city_line(12, "ZEUS #1", "", "", "", "2400"), {"-|ZEUS|ZEUS|2400||10:30||-|-|-|"}},
      {"local", city_line(12, "ZEUS #1", "", "", "", "LOCAL"), {"-|ZEUS|ZEUS|0||10:30||-|-|-|"}},
      {"language form",
       tools::WwivLastOnLanguageLine({13, "RIPCORD #17", AtUtc(10, 30), "", "", "", "SSH", 1}, "Deutsch"),
       {"-|RIPCORD|RIPCORD|-|SSH|10:30||-|-|-|"}},
      {"a number past six digits", city_line(12345678, "HEX #40", "Malmo", "", "SWE", "TELNET"),
       {"-|HEX|HEX|-|Telnet|10:30||-|-|-|Malmo, SWE"}},
      {"a # in the name that is no user number", city_line(1, "NUMBER #ONE", "", "", "", "TELNET"),
       {"-|NUMBER #ONE|NUMBER #ONE|-|Telnet|10:30||-|-|-|"}},
      {"codes that join into another once one is out", city_line(12, "ZE|#|#12US #1", "", "", "", "TELNET"),
       {"-|ZEUS|ZEUS|-|Telnet|10:30||-|-|-|"}},
      {"colour codes leading the line and inside fields",
       "|#1|10" + city_line(12, "|#2ZEUS #1", "Buda|#5pest", "", "HUN", "TELNET").substr(3),
       {"-|ZEUS|ZEUS|-|Telnet|10:30||-|-|-|Budapest, HUN"}},
      {"LF only", [&] {
         std::string line = city_line(12, "ZEUS #1", "", "", "", "TELNET");
         // The line ends in CR LF, so the second byte from the end is the CR.
         line.erase(line.size() - 2, 1);
         return line;
       }(),
       {"-|ZEUS|ZEUS|-|Telnet|10:30||-|-|-|"}},
      {"yesterday", tools::WwivLastOnLine({1, "OLD #2", AtUtc(-1, 0), "", "", "", "TELNET", 1}), {}},
      {"half written", city_line(12, "ZEUS #1", "", "", "", "TELNET").substr(0, 78), {}},
      {"not a laston line", "|#1Last few callers|#7: |#0\r\n", {}},
      {"an empty line", "\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RowTexts(ParseWwivLastOn(c.line, kNow)), c.rows);
  }
}

// Names are given in CP437 whichever way the file holds them. The UTF-8 é becomes \x82, the euro
// sign has no place in CP437 and becomes ?, and bytes that are not valid UTF-8 are taken as CP437
// already. The names count only inside "config", and a missing sysop is left empty while a missing
// board name fails the whole parse.
TEST_F(StoreParsersTest, WwivNamesFromJsonInUtf8OrRawCp437AndFromConfigDat) {
  struct Case {
    const char* what;
    std::string text;
    bool found;
    std::string board;
    std::string sysop;
  } const cases[] = {
      {"utf-8", tools::WwivConfigJson("Caf\xC3\xA9 \xE2\x82\xAC", "Jos\xC3\xA9", "pw"), true, "Caf\x82 ?", "Jos\x82"},
      {"raw cp437", tools::WwivConfigJson("Caf\x82 \xDB", "Jos\x82", "pw"), true, "Caf\x82 \xDB", "Jos\x82"},
      {"no sysop name", R"({"config":{"systemname":"Board"}})", true, "Board", ""},
      {"names at the top level only", R"({"systemname":"Board","sysopname":"S"})", false, "", ""},
      {"not json", "[WWIV]\nsystemname=Board\n", false, "", ""},
      {"a name that is no string", R"({"config":{"systemname":5}})", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto names = ParseWwivConfigJson(c.text);
    ASSERT_EQ(names.has_value(), c.found);
    if (!names) continue;
    EXPECT_EQ(names->BoardName.String(), c.board);
    EXPECT_EQ(names->SysopName.String(), c.sysop);
  }
  // Starts as all zero bytes, so a name shorter than its field ends at the NUL after it. Each
  // replacement puts in as many bytes as it takes out, which keeps the later offsets where they
  // are.
  std::string dat(kWwivConfigDatSize, '\0');
  dat.replace(772, 9, "Old Board");
  dat.replace(836, 50, std::string(50, 'S'));  // no NUL inside: the field's 51 bytes end it
  const auto old = ParseWwivConfigDat(dat);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->BoardName.String(), "Old Board");
  EXPECT_EQ(old->SysopName.String(), std::string(50, 'S'));
  // One byte short of the full size is enough to refuse the file.
  EXPECT_FALSE(ParseWwivConfigDat(dat.substr(1)));
}

// The file does not say how wide its time field is, so the record size is worked out from the
// length: 620 bytes are ten records of 62, while 580 are ten of 58. A size of 58 fits both v2 with
// a 32-bit time and the older form with a 64-bit one, which is why the caller has to pass v2 in.
// An empty file gives no hint and takes the width of this machine's time_t.
TEST_F(StoreParsersTest, MagickaLayoutFollowsTheFileSize) {
  // Writes callers N0, N1 and so on, one minute apart from 08:00, so that none is dropped for its
  // date and the order can be checked by name.
  auto file = [](int count, bool v2, int width) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      bytes += tools::EncodeMagickaCaller({"N" + std::to_string(i), "Here", AtUtc(8, i), i + 1}, v2, width);
    }
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool v2;
    std::size_t record_size;
    std::size_t rows;
  } const cases[] = {
      {"v2, 64-bit time", file(10, true, 8), true, 62, 10},
      {"v2, 32-bit time", file(10, true, 4), true, 58, 10},
      {"before 0.15, 64-bit time", file(7, false, 8), false, 58, 7},
      {"before 0.15, 32-bit time", file(7, false, 4), false, 54, 7},
      {"v2, 64-bit, half written", file(4, true, 8).substr(0, 3 * 62 + 20), true, 62, 3},
      {"v2, 32-bit, half written", file(4, true, 4).substr(0, 3 * 58 + 3), true, 58, 3},
      {"empty", "", true, sizeof(std::time_t) == 8 ? 62u : 58u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = AsBytes(c.bytes);
    const MagickaLayout layout = MagickaLayoutOf(bytes, c.v2);
    EXPECT_EQ(layout.RecordSize, c.record_size);
    const std::vector<Call> calls = ParseMagickaLast10(bytes, layout, kNow);
    ASSERT_EQ(calls.size(), c.rows);
    for (std::size_t i = 0; i < calls.size(); ++i) {
      // A wrong record size would shift the fields from the second record on, so the names prove
      // the layout better than the count does.
      EXPECT_EQ(calls[i].Handle.String(), "N" + std::to_string(i));
      // The count of calls exists only in v2 records; for the older form it must be absent, not
      // zero.
      EXPECT_EQ(calls[i].Times.has_value(), c.v2);
    }
  }
}

TEST_F(StoreParsersTest, MagickaNamesFromTheDropFilesFirstLines) {
  struct Case {
    const char* what;
    std::string text;
    bool found;
    std::string board;
    std::string sysop;
  } const cases[] = {
      {"as Magicka writes it", tools::MagickaDorInfo("Board", "Sy", "Sop", "A", "B", "C"), true, "Board", "Sy Sop"},
      {"LF line ends, as older versions write", "Board\nSy\nSop\n1\n", true, "Board", "Sy Sop"},
      {"one-word sysop", "Board\r\nSysop\r\n\r\nCOM1\r\n", true, "Board", "Sysop"},
      {"cut before line 3 ends", "Board\r\nSy\r\nSo", false, "", ""},
      {"no board", "\r\nSy\r\nSop\r\n", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto names = ParseMagickaDorInfo(c.text);
    ASSERT_EQ(names.has_value(), c.found);
    if (!names) continue;
    EXPECT_EQ(names->BoardName.String(), c.board);
    EXPECT_EQ(names->SysopName.String(), c.sysop);
  }
}

// The fields are read at fixed offsets, so a version outside the accepted ones gives no names at
// all, rather than whatever bytes lie at those places.
TEST_F(StoreParsersTest, MysticNamesOnlyAfterTheVersionCheck) {
  struct Case {
    const char* what;
    std::string bytes;
    bool found;
  } const cases[] = {
      {"1.10", tools::EncodeMysticConfig("1.10 A11", "Board", "Sysop", ""), true},
      {"1.12", tools::EncodeMysticConfig("1.12 A47", "Board", "Sysop", ""), true},
      {"1.07", tools::EncodeMysticConfig("1.07 B02", "Board", "Sysop", ""), false},
      {"no version", tools::EncodeMysticConfig("Board", "Board", "Sysop", ""), false},
      {"cut before the sysop's name", tools::EncodeMysticConfig("1.10 A11", "Board", "Sysop", "").substr(0, 1040), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto names = ParseMysticConfig(AsBytes(c.bytes));
    ASSERT_EQ(names.has_value(), c.found);
    if (!names) continue;
    EXPECT_EQ(names->BoardName.String(), "Board");
    EXPECT_EQ(names->SysopName.String(), "Sysop");
  }
  // A length byte past the field's 30 is cut to it.
  std::string config = tools::EncodeMysticConfig("1.10 A11", "", "Sysop", "");
  // The length byte sits just before the 30 bytes of text. As a signed char 200 is negative, so
  // the parser must read it as unsigned and then limit it to 30, or it would run on into the next
  // field.
  config[989] = static_cast<char>(200);
  config.replace(990, 30, std::string(30, 'B'));
  EXPECT_EQ(ParseMysticConfig(AsBytes(config))->BoardName.String(), std::string(30, 'B'));
}

// The callers file here is a good one, yet nothing of it may be shown once the version is refused.
// The folder must still be recognised as Mystic, so that the user gets a note naming the version
// found.
TEST_F(StoreParsersTest, MysticOfAnUnknownVersionIsOneNoteAndNothingShown) {
  TempRoot root;
  tools::WriteBytes(root.Path() / "mystic.dat", tools::EncodeMysticConfig("1.07 B02", "Board", "Sysop", ""));
  tools::WriteBytes(root.Path() / "data" / "callers.dat",
                    tools::EncodeMysticCaller({AtUtc(9, 0), false, 1, 1, "Zeus", "", "", "", ""}));
  EXPECT_TRUE(LooksLikeMystic(root.Path().string()));
  const StoreRead read = ReadStore(OpenMysticStore, root.Path(), kNow);
  EXPECT_TRUE(read.calls.empty());
  EXPECT_EQ(read.board, "");
  ASSERT_EQ(read.notes.size(), 1u);
  EXPECT_NE(read.notes[0].find("1.07 B02"), std::string::npos) << read.notes[0];
}

// When the list is shifted to make room, a moment comes when two neighbouring records are the
// same: A B C passes through B B C. Equal neighbours therefore mean that the file should not be
// trusted as read.
TEST_F(StoreParsersTest, MysticCallersCaughtMidShiftAreNotWhole) {
  const std::string a = tools::EncodeMysticCaller({AtUtc(9, 0), false, 1, 1, "A", "", "", "", ""});
  const std::string b = tools::EncodeMysticCaller({AtUtc(9, 5), false, 1, 2, "B", "", "", "", ""});
  const std::string c = tools::EncodeMysticCaller({AtUtc(9, 9), false, 1, 3, "C", "", "", "", ""});
  // Unused places are all zero and so equal to each other; they must not be taken for a shift in
  // progress.
  const std::string empty(kMysticCallerSize, '\0');
  EXPECT_TRUE(MysticCallersSettled(AsBytes(a + b + c)));
  EXPECT_FALSE(MysticCallersSettled(AsBytes(b + b + c)));  // the first moved down, the second not yet
  EXPECT_TRUE(MysticCallersSettled(AsBytes(a + empty + empty)));
}

// Where a store keeps only local clock times, the hour a clock goes back
// repeats; the file's order is the order of the log-ons.
TEST_F(StoreParsersTest, FileOrderIsLogOnOrderWhereOnlyLocalTimesAreKept) {
  // The later clock time stands first in the file. Sorting by the clock would put Early before
  // Late, so both parsers have to keep the order they read.
  const std::string late = tools::EncodeMysticCaller({AtUtc(1, 50), false, 1, 7, "Late", "", "", "", ""});
  const std::string early = tools::EncodeMysticCaller({AtUtc(1, 10), false, 1, 8, "Early", "", "", "", ""});
  EXPECT_EQ(Handles(ParseMysticCallers(AsBytes(late + early), kNow)), (std::vector<std::string>{"Late", "Early"}));
  const std::string laston = tools::WwivLastOnLine({7, "LATE #1", AtUtc(1, 50), "", "", "", "TELNET", 1}) +
                             tools::WwivLastOnLine({8, "EARLY #2", AtUtc(1, 10), "", "", "", "TELNET", 1});
  EXPECT_EQ(Handles(ParseWwivLastOn(laston, kNow)), (std::vector<std::string>{"LATE", "EARLY"}));
}

// The section and the keys match in any case, with blanks round the = ignored, and UTF-8 names
// come out in CP437. The board name must be in [main] or there are no names; a missing sysop falls
// back to Sysop instead.
TEST_F(StoreParsersTest, TalismanNamesWithItsDefaults) {
  struct Case {
    const char* what;
    // The case with a NUL passes its length explicitly, since a string made from the bare literal
    // would already stop there and the parser would not meet it.
    std::string text;
    bool found;
    std::string board;
    std::string sysop;
  } const cases[] = {
      {"as written", tools::TalismanIni("Caf\xC3\xA9 BBS", "Jos\xC3\xA9"), true, "Caf\x82 BBS", "Jos\x82"},
      {"any case", "[MAIN]\nSYSTEM NAME=Board\nsysop name = Sy Sop\n", true, "Board", "Sy Sop"},
      {"no sysop: Talisman's default", "[main]\nsystem name = Board\n", true, "Board", "Sysop"},
      {"names in another section", "[paths]\nsystem name = Board\n", false, "", ""},
      {"a NUL ends the text", std::string("[main]\nsystem name = Board\n\0sysop name = X\n", 44), true, "Board", "Sysop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto names = ParseTalismanIni(c.text);
    ASSERT_EQ(names.has_value(), c.found);
    if (!names) continue;
    EXPECT_EQ(names->BoardName.String(), c.board);
    EXPECT_EQ(names->SysopName.String(), c.sysop);
  }
}

}  // namespace
}  // namespace bbs
