// The callers list as terminals that wrap late, back up across rows or start at other colours show it: the same screen as an ANSI-BBS terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/callers_list.h"
#include "app/text_cursor.h"
#include "kit/kit_startup.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/door_session.h"
#include "tests/app/app_fixture.h"
#include "tests/app/screen_snapshot.h"
#include "tests/support/test_terminal.h"

namespace app {
namespace {

using testing_support::TestTerminal;

class CallerTerminalsTest : public AppTest {
 protected:
  // At each MORE prompt (a key first seen waiting): the local screen, and how
  // many bytes the caller had been sent by then.
  CallerTerminalsTest() : keyboard_(sim_.keyboard, sim_.console) {
    keyboard_.on_snapshot = [this] { sent_at_snapshot_.push_back(sim_.fossil.Sent().size()); };
    platform::Installed().keyboard = &keyboard_;
  }

  // A remote caller through the whole list, found to speak ANSI whatever the
  // drop file said; one key per prompt.
  void RunRemote(const std::vector<LastCallRecord>& records, int prompts, int graphics = 1,
                 const std::string& config = ConfigBytes()) {
    WriteBbs(records, 2400);
    dir_.Write("BBS/DORINFO1.DEF", DropFile(2400, graphics));
    dir_.Write("BBS/CONFIG.RA", config);
    sim_.fossil.ReceiveAt(sim_.clock.Now() + 5, "\x1b[1;1R");
    for (int i = 1; i <= prompts; ++i) sim_.keyboard.PressAt(sim_.clock.Now() + 10'000LL * i, ' ');
    ASSERT_EQ(RunMain({"BBS"}), 0);
    ASSERT_EQ(keyboard_.snapshots.size(), static_cast<std::size_t>(prompts));
  }

  std::string SentUpTo(std::size_t size) const { return sim_.fossil.Sent().substr(0, size); }

  static TestTerminal Shown(TestTerminal::Kind kind, const std::string& bytes, int columns = 80,
                            int rows = 25) {
    TestTerminal terminal(kind, columns, rows);
    terminal.Feed(bytes);
    return terminal;
  }

  void ExpectSameAsLocal(const TestTerminal& terminal, const ScreenSnapshot& local) const {
    ASSERT_EQ(sim_.console.WindowTop(), 1);
    for (int row = 1; row <= sim_.console.WindowBottom(); ++row) {
      EXPECT_EQ(terminal.RowText(row), local.RowText(row)) << "row " << row;
      for (int column = 1; column <= platform::kScreenColumns; ++column) {
        ASSERT_EQ(terminal.ShownAttribute(column, row), local.AttributeAt(column, row))
            << "column " << column << " row " << row;
      }
    }
    EXPECT_EQ(terminal.CursorColumn(), local.cursor_column);
    EXPECT_EQ(terminal.CursorRow(), local.cursor_row);
  }

  // Cell for cell the reference's characters and colours in the terminal's
  // top-left 80x25 (80x24 on a terminal of 24 rows), none of them left to the
  // terminal's defaults.
  static void ExpectSameScreen(const TestTerminal& terminal, const TestTerminal& reference) {
    const int rows = std::min(terminal.Rows(), reference.Rows());
    for (int row = 1; row <= rows; ++row) {
      EXPECT_EQ(terminal.RowText(row, 80), reference.RowText(row)) << "row " << row;
      for (int column = 1; column <= reference.Columns(); ++column) {
        ASSERT_EQ(terminal.ShownAttribute(column, row), reference.ShownAttribute(column, row))
            << "column " << column << " row " << row;
        ASSERT_FALSE(terminal.UsesDefaultColour(column, row)) << "column " << column << " row " << row;
      }
    }
    EXPECT_EQ(terminal.CursorColumn(), reference.CursorColumn());
    EXPECT_EQ(terminal.CursorRow(), reference.CursorRow());
  }

  // At every prompt and the closing screen: the ANSI-BBS terminal at 80x25
  // shows the local screen, and every kind of terminal at every size shows
  // what it shows.
  void ExpectEveryTerminalShowsTheSame() {
    struct Point {
      std::string what;
      std::string bytes;
      const ScreenSnapshot* local;
    };
    struct Size {
      int columns;
      int rows;
    };
    constexpr Size kSizes[] = {{80, 25}, {80, 24}, {100, 30}, {132, 50}};
    struct KindName {
      TestTerminal::Kind kind;
      const char* name;
    };
    const KindName kKinds[] = {{TestTerminal::Kind::AnsiBbs, "ANSI-BBS"},
                               {TestTerminal::Kind::LateWrap, "late wrap"},
                               {TestTerminal::Kind::LateWrapBacksUp, "late wrap, BS backs up"}};
    std::vector<Point> points;
    for (std::size_t i = 0; i < keyboard_.snapshots.size(); ++i) {
      points.push_back({"prompt " + std::to_string(i + 1), SentUpTo(sent_at_snapshot_[i]),
                        &keyboard_.snapshots[i]});
    }
    points.push_back({"closing screen", sim_.fossil.Sent(), nullptr});
    for (const Point& point : points) {
      SCOPED_TRACE(point.what);
      const TestTerminal reference = Shown(TestTerminal::Kind::AnsiBbs, point.bytes);
      if (point.local != nullptr) ExpectSameAsLocal(reference, *point.local);
      for (const KindName& kind : kKinds) {
        for (const Size& size : kSizes) {
          if (kind.kind == TestTerminal::Kind::AnsiBbs && size.columns == 80 && size.rows == 25) continue;
          SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(size.columns) + "x" +
                       std::to_string(size.rows));
          ExpectSameScreen(Shown(kind.kind, point.bytes, size.columns, size.rows), reference);
        }
      }
    }
  }

  static std::string Location(std::size_t length) {
    const std::string letters = "Abcdefghijklmnopqrstuvwxyz";
    return letters.substr(0, length);
  }

  SnapshotKeyboard keyboard_;
  std::vector<std::size_t> sent_at_snapshot_;
};

// The test terminal's own rules, which the comparisons below rest on.
TEST(TestTerminalTest, WrapAndBackspaceFollowEachKindOfTerminal) {
  using Kind = TestTerminal::Kind;
  struct Case {
    const char* what;
    std::string bytes;
    int at[3][2];  // column, row: ANSI-BBS, late wrap, late wrap that backs up
  };
  const std::string row(80, 'x');
  const Case kCases[] = {
      {"a full row", row, {{1, 2}, {80, 1}, {80, 1}}},
      {"a full row, BS", row + "\b", {{1, 2}, {79, 1}, {80, 1}}},
      {"one past the row, two BS", row + "y\b\b", {{1, 2}, {1, 2}, {80, 1}}},
      {"BS after a line end stays", "ab\r\n\b", {{1, 2}, {1, 2}, {1, 2}}},
      {"a position ends the wait", row + "\x1b[1;5Hz", {{6, 1}, {6, 1}, {6, 1}}},
  };
  const Kind kKinds[] = {Kind::AnsiBbs, Kind::LateWrap, Kind::LateWrapBacksUp};
  for (const Case& c : kCases) {
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(std::string(c.what) + ", kind " + std::to_string(k));
      TestTerminal terminal(kKinds[k]);
      terminal.Feed(c.bytes);
      EXPECT_EQ(terminal.CursorColumn(), c.at[k][0]);
      EXPECT_EQ(terminal.CursorRow(), c.at[k][1]);
    }
  }
}

TEST(TestTerminalTest, ResetLeavesColoursToTheDefaultsUnlessNamed) {
  TestTerminal late(TestTerminal::Kind::LateWrap);
  late.Feed("\x1b[0ma\x1b[0;37;40mb\x1b[0;1;30;40mc\x1b[44md");
  EXPECT_TRUE(late.UsesDefaultColour(1, 1));
  EXPECT_EQ(late.ShownAttribute(1, 1), 0x70);  // black on white
  EXPECT_FALSE(late.UsesDefaultColour(2, 1));
  EXPECT_EQ(late.ShownAttribute(2, 1), 0x07);
  EXPECT_EQ(late.ShownAttribute(3, 1), 0x08);
  EXPECT_EQ(late.ShownAttribute(4, 1), 0x18);
  // The clear takes the current colours: bold dark grey on blue, nowhere the defaults.
  late.Feed("\x1b[2J");
  EXPECT_EQ(late.CharAt(4, 1), ' ');
  EXPECT_EQ(late.ShownAttribute(80, 25), 0x18);
  TestTerminal bbs(TestTerminal::Kind::AnsiBbs);
  bbs.Feed("\x1b[0ma");
  EXPECT_EQ(bbs.ShownAttribute(1, 1), 0x07);
}

TEST_F(CallerTerminalsTest, PageEndsStandWhereAnAnsiBbsTerminalHasThem) {
  // Every row has the location: a long one runs into the next caller's row,
  // and after the last row of a page (the 12th, and the 13th before the
  // totals) into the page end.
  for (const std::size_t length : {0u, 1u, 19u, 20u, 21u, 25u}) {
    SCOPED_TRACE("location of " + std::to_string(length));
    kit::DoorSession = {};
    State = AppState{};
    keyboard_.snapshots.clear();
    sent_at_snapshot_.clear();
    sim_.fossil.ClearSent();
    std::vector<LastCallRecord> records = Callers(13);
    for (LastCallRecord& record : records) record.Location = Location(length);
    RunRemote(records, 2);
    ExpectEveryTerminalShowsTheSame();
  }
}

TEST_F(CallerTerminalsTest, EmptyListTotalsPageStandsWhereAnAnsiBbsTerminalHasIt) {
  RunRemote({}, 1);
  ExpectEveryTerminalShowsTheSame();
}

TEST_F(CallerTerminalsTest, LongBoardAndSysopNamesStandWhereAnAnsiBbsTerminalHasThem) {
  // The totals message and the closing screen's "Registered To" line both run
  // past column 80.
  RunRemote(Callers(2), 1, 1, ConfigBytes(std::string(115, 'B'), std::string(35, 'S')));
  ExpectEveryTerminalShowsTheSame();
}

TEST_F(CallerTerminalsTest, HeaderFileThatFillsItsLastRowStandsWhereAnAnsiBbsTerminalHasIt) {
  // The file's last row runs to column 80 and ends there, on the PC's wrap.
  dir_.Write("QUORVHDR.ANS", "\x1b[0;1;33;44m Our Board\x1b[K\r\n\x1b[0;36;40m" + std::string(80, '=') + "\x1b[0;37;40m");
  RunRemote(Callers(13), 2);
  ExpectEveryTerminalShowsTheSame();
}

TEST_F(CallerTerminalsTest, ACallerTheDropFileCallsPlainOrAvatarGetsNamedColoursToo) {
  // The terminal has had no colour when the list's first clear comes; the
  // clear must not leave the page to the terminal's own colours.
  for (const int graphics : {0, 2}) {
    SCOPED_TRACE("drop file's graphics " + std::to_string(graphics));
    kit::DoorSession = {};
    State = AppState{};
    keyboard_.snapshots.clear();
    sent_at_snapshot_.clear();
    sim_.fossil.ClearSent();
    RunRemote(Callers(13), 2, graphics);
    ExpectEveryTerminalShowsTheSame();
  }
}

TEST_F(AppTest, PageEndRuleNamesItsStartOnlyInAnsiMode) {
  struct Case {
    const char* what;
    kit::GraphicsMode mode;
    std::string start;
  };
  const Case kCases[] = {
      {"ansi: the local cursor's place", kit::GraphicsMode::Ansi, "\x1b[19;62H\x1b[0;34;40m\xC4"},
      {"avatar: as before", kit::GraphicsMode::Avatar, "\x16\x01\x01\xC4"},
      {"plain: as before", kit::GraphicsMode::Plain, "\xC4\xC4\xC4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    kit::DoorSession = {};
    kit::KitStartup();
    kit::OpenSession(1, 2400, "Test Caller", "Tester", 3600, c.mode, 25);
    sim_.console.PlaceCursor(62, 19);
    sim_.fossil.ClearSent();
    PageEndRule();
    EXPECT_EQ(sim_.fossil.Sent().substr(0, c.start.size()), c.start);
    EXPECT_EQ(sim_.console.CharAt(62, 19), 0xC4);  // the local rule starts where the cursor stood
  }
}

TEST_F(AppTest, ListHeaderNamesItsRowsOnlyInAnsiMode) {
  struct Case {
    const char* what;
    kit::GraphicsMode mode;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case kCases[] = {
      {"ansi", kit::GraphicsMode::Ansi, {"\x1b[3;1H", "\x1b[5;1H", "\x1b[6;1H"}, {}},
      {"avatar: no cursor placement", kit::GraphicsMode::Avatar, {"## UserName"}, {"\x16\x08", "\x1b"}},
      {"plain: no codes at all", kit::GraphicsMode::Plain, {"## UserName"}, {"\x16", "\x1b"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    kit::DoorSession = {};
    kit::KitStartup();
    kit::OpenSession(1, 2400, "Test Caller", "Tester", 3600, c.mode, 25);
    kit::ClearScreen();
    sim_.fossil.ClearSent();
    ListHeader(false);
    const std::string& sent = sim_.fossil.Sent();
    for (const std::string& bytes : c.present) EXPECT_NE(sent.find(bytes), std::string::npos) << bytes;
    for (const std::string& bytes : c.absent) EXPECT_EQ(sent.find(bytes), std::string::npos) << bytes;
  }
}

TEST_F(AppTest, SayInRowsNamesThePlaceAfterEachWrapOnlyInAnsiMode) {
  const std::string row_end(10, 'x');  // from column 71, fills the row
  struct Case {
    const char* what;
    kit::GraphicsMode mode;
    std::string text;
    std::string sent;
  };
  const Case kCases[] = {
      {"ansi, past the edge", kit::GraphicsMode::Ansi, row_end + "yz", row_end + "\x1b[20;1Hyz"},
      {"ansi, up to the edge", kit::GraphicsMode::Ansi, row_end, row_end + "\x1b[20;1H"},
      {"ansi, short of it", kit::GraphicsMode::Ansi, "abc", "abc"},
      {"ansi, over two edges", kit::GraphicsMode::Ansi, row_end + std::string(85, 'y'),
       row_end + "\x1b[20;1H" + std::string(80, 'y') + "\x1b[21;1H" + "yyyyy"},
      {"ansi, a control byte: as Say", kit::GraphicsMode::Ansi, row_end + "\by", row_end + "\by"},
      {"avatar: as Say", kit::GraphicsMode::Avatar, row_end + "yz", row_end + "yz"},
      {"plain: as Say", kit::GraphicsMode::Plain, row_end + "yz", row_end + "yz"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    kit::DoorSession = {};
    kit::KitStartup();
    kit::OpenSession(1, 2400, "Test Caller", "Tester", 3600, c.mode, 25);
    sim_.console.PlaceCursor(71, 19);
    sim_.fossil.ClearSent();
    SayInRows(Text(c.text));
    EXPECT_EQ(sim_.fossil.Sent(), c.sent);
  }
}

}  // namespace
}  // namespace app
