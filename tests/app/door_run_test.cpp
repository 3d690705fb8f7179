// Tests of the door run and the callers list, byte for byte on both sides.
#include "app/door_run.h"

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/callers_list.h"
#include "kit/colour.h"
#include "kit/door_session.h"
#include "tests/app/app_fixture.h"
#include "tests/app/screen_snapshot.h"

namespace app {
namespace {

// Attribute bytes hold the foreground in bits 0 to 3, the background in bits 4 to 6 and blinking
// in bit 7, so 135 is 128 + 7: blinking light grey on black.
constexpr std::uint8_t kBlinkGrey = 135;

// Runs the whole door against simulated devices and real files in a temporary directory. A test
// writes the BBS files, queues the keys and the terminal's reply, and only then calls RunMain,
// which comes back when the door has ended. What the caller saw is read from the snapshots, what
// went down the line from `sim_.fossil`, and the rest from the log and the final console.
class DoorRunTest : public AppTest {
 protected:
  DoorRunTest() : snapshot_keyboard_(sim_.keyboard, sim_.console) {
    // Only the keyboard pointer is swapped; the other services stay as the base fixture left them.
    // The wrapper is built on `sim_.keyboard`, so keys are still queued there with PressAt.
    platform::Installed().keyboard = &snapshot_keyboard_;
  }

  // The screens at the MORE prompts, in order.
  const std::vector<ScreenSnapshot>& Prompts() const { return snapshot_keyboard_.snapshots; }

  // A remote session whose terminal answers the cursor-position request.
  void AnswerAnsi() { sim_.fossil.ReceiveAt(sim_.clock.Now() + 5, "\x1b[1;1R"); }

  // An odd remainder rounds down, leaving the text one column nearer the left: 61 characters get 9
  // blanks and start in column 10. The text must not exceed 80 characters, as the subtraction is
  // unsigned. No blanks are added on the right.
  static std::string Centred(const std::string& text) {
    return std::string((80 - text.size()) / 2, ' ') + text;
  }
  // Rows and columns count from 1, hence the `column - 1` for substr. Only as many characters as
  // `text` has are compared, so a test that cares what follows must put trailing blanks into
  // `text`.
  static void ExpectText(const ScreenSnapshot& screen, int row, int column, const std::string& text) {
    EXPECT_EQ(screen.RowText(row).substr(static_cast<std::size_t>(column - 1), text.size()), text)
        << "row " << row << " column " << column;
  }
  // Takes the row first like the other helpers, while AttributeAt takes the column first. The run
  // must end by column 80, since nothing here carries on to the next row.
  static void ExpectAttributes(const ScreenSnapshot& screen, int row, int column, int count,
                               std::uint8_t attribute) {
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(screen.AttributeAt(column + i, row), attribute)
          << "row " << row << " column " << column + i;
    }
  }
  // The rule that closes a page, at row `row` from column 1.
  static void ExpectPageEndRule(const ScreenSnapshot& screen, int row) {
    EXPECT_EQ(screen.RowText(row), std::string(80, '\xC4'));
    // Pairs of colour and length, in dark blue (1) and bright blue (9), adding up to 80. This is
    // not the header's table: two dark columns open it and the last bright run has 3, so the
    // bright runs up to column 73 sit one column further right than in the header.
    const int runs[][2] = {{1, 1}, {1, 1}, {9, 4},  {1, 8}, {9, 11}, {1, 6},
                           {9, 13}, {1, 18}, {9, 11}, {1, 3}, {9, 3},  {1, 1}};
    // `column` carries on from run to run: the first bright run starts at 1 + 1 + 1 = 3 and covers
    // columns 3 to 6.
    int column = 1;
    for (const auto& run : runs) {
      ExpectAttributes(screen, row, column, run[1], static_cast<std::uint8_t>(run[0]));
      column += run[1];
    }
  }
  // A page end takes three rows from `row`: the rule, the title and the message. The prompt stands
  // on the fourth, so a page end at row 7 leaves the cursor on row 10.
  static void ExpectPageEnd(const ScreenSnapshot& screen, int row, const std::string& message) {
    ExpectPageEndRule(screen, row);
    const std::string title = "QUORVA.EXE * Quorvane Door for RemoteAccess 2.xx by Halvering";
    ExpectText(screen, row + 1, 1, Centred(title));
    // Column 10 follows from the title's 61 characters; a title of another length would need
    // another column here.
    ExpectAttributes(screen, row + 1, 10, static_cast<int>(title.size()), 8);
    ExpectText(screen, row + 2, 1, Centred(message));
    // The leading blanks are checked too, because they are written in the message's colour. For a
    // message of 32 characters that is 24 + 32 = 56 cells.
    ExpectAttributes(screen, row + 2, 1, static_cast<int>(Centred(message).size()), kBlinkGrey);
    // The prompt's characters are erased again at the end of each cycle.
    EXPECT_EQ(screen.cursor_row, row + 3);
    EXPECT_EQ(screen.cursor_column, 34);
  }
  // The header fills rows 1 to 6, which is why the first caller, or the page end of an empty page,
  // is looked for in row 7.
  static void ExpectHeader(const ScreenSnapshot& screen) {
    ExpectText(screen, 1, 2, std::string(78, '\xDC'));
    ExpectText(screen, 2, 3, "Quorvane for RemoteAccess 2.xx");
    // 0x70 is black on light grey. The bar covers columns 2 to 79, including the blank in column 2
    // before the title and the one after the closing words.
    ExpectAttributes(screen, 2, 2, 78, 0x70);
    ExpectText(screen, 2, 67, "By Halvering ");
    ExpectText(screen, 3, 2, std::string(78, '\xDF'));
    EXPECT_EQ(screen.RowText(4), std::string(80, '\xC4'));
    ExpectText(screen, 5, 1, "## UserName/Handle    Node  BaudRate  LogOn  LogOff  Times  Location");
    // White on blue must span the full row, although the headings themselves end well before
    // column 80.
    ExpectAttributes(screen, 5, 1, 80, 0x1F);
    EXPECT_EQ(screen.RowText(6), std::string(80, '\xC4'));
    // Colour and length again, 80 columns in all. The rules above and below the headings share
    // this one pattern, so a change to one of them needs a table of its own.
    const int runs[][2] = {{1, 1},  {9, 4},  {1, 8}, {9, 11}, {1, 6}, {9, 13},
                           {1, 18}, {9, 11}, {1, 3}, {9, 4},  {1, 1}};
    for (int row : {4, 6}) {
      int column = 1;
      for (const auto& run : runs) {
        ExpectAttributes(screen, row, column, run[1], static_cast<std::uint8_t>(run[0]));
        column += run[1];
      }
    }
  }

  SnapshotKeyboard snapshot_keyboard_;
};

// A list without records still draws one complete page and stops at one prompt, so exactly one key
// is needed.
TEST_F(DoorRunTest, EmptyListLocalSession) {
  WriteBbs({});
  PressKeysForPrompts(1);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  ASSERT_EQ(Prompts().size(), 1u);
  ExpectHeader(Prompts()[0]);
  ExpectPageEnd(Prompts()[0], 7, "Total of 0 Callers to Test Board");

  // The closing screen stays, with the status line under it.
  EXPECT_EQ(Row(1).substr(0, 35), "Quorvane Door for RemoteAccess 2.xx");
  EXPECT_EQ(sim_.console.AttributeAt(1, 1), 15);
  EXPECT_EQ(Row(2).substr(0, 34), "FreeWare by Halvering at 2:250/713");
  EXPECT_EQ(sim_.console.AttributeAt(1, 2), 7);
  EXPECT_EQ(Row(4).substr(0, 44), "Registered To: Sam Sysop of Test Board...   ");
  EXPECT_EQ(sim_.console.AttributeAt(1, 4), 15);
  // Labels are white (15) and configured names bright cyan (11). The columns are picked inside the
  // words: 16 begins the sysop's name, 26 is "of", 30 lies in the board's name and 40 in the dots,
  // so other names in the configuration would move them.
  EXPECT_EQ(sim_.console.AttributeAt(16, 4), 11);
  EXPECT_EQ(sim_.console.AttributeAt(26, 4), 15);
  EXPECT_EQ(sim_.console.AttributeAt(30, 4), 11);
  EXPECT_EQ(sim_.console.AttributeAt(40, 4), 15);
  EXPECT_NE(Row(25), std::string(80, ' '));
  EXPECT_FALSE(sim_.console.CursorHidden());
  // A local session must not touch the serial driver at all, not even to open or close it.
  EXPECT_TRUE(sim_.fossil.Calls().empty());

  const std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], std::string(79, '\xC4'));
  // The start time can be compared in full because the simulated clock decides it. The later lines
  // depend on how long the run took, so their first six characters, the time, are cut off.
  EXPECT_EQ(log[1], "10:00a> Quorvane Door Excuted by Jane Doe");
  EXPECT_EQ(log[2].substr(6), "> Quorvane Door Finished!");
  EXPECT_EQ(log[3].substr(6), "> Thanks for Using QUORVA.EXE by ME (Halvering) :)");
  EXPECT_EQ(log[4], std::string(79, '\xC4'));
}

TEST_F(DoorRunTest, ControlBytesInTheCallersNameReachTheLogAsQuestionMarks) {
  // A window title for a sysop who follows the log: ESC ] 0 ; ... BEL.
  WriteBbs({});
  // Written after WriteBbs so that this drop file is the one the door reads. The names carry ESC,
  // BEL and DEL, one control byte from each end of the range the log must not contain.
  dir_.Write("BBS/DORINFO1.DEF", DropFile(0, 1, 60, "JA\x1b]0;X\x07NE", "D\x7fOE"));
  PressKeysForPrompts(1);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  const std::string bytes = dir_.Read("RA.LOG");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Without the unsigned cast the rule's 0xC4 bytes would be negative where char is signed, and
    // would fail the test for 32 and above.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // CR and LF pass only as a pair: the first comparison accepts the CR and the second the LF
    // after it. A lone CR or LF counts as a control byte and fails.
    const bool line_end = bytes.compare(i, 2, "\r\n") == 0 || (i > 0 && bytes.compare(i - 1, 2, "\r\n") == 0);
    EXPECT_TRUE(line_end || (byte >= 32 && byte != 127)) << "byte " << int{byte} << " at " << i;
  }
  const std::vector<std::string> log = LogLines();
  // Needed beside the byte loop, which would also pass on an empty log.
  ASSERT_EQ(log.size(), 5u);
  // Each control byte turns into one question mark, so the name keeps its length; the harmless
  // rest of the sequence stays readable.
  EXPECT_EQ(log[1].substr(6), "> Quorvane Door Excuted by Ja?]0;X?ne D?oe");
}

// Twelve callers fill rows 7 to 18 and bring up the running-count message. The total comes only
// with the end of the list, so an exact multiple of twelve costs one more page with a header and
// no rows, and one more key.
TEST_F(DoorRunTest, TwelveRecordsMakeAFullPageAndAnEmptyOne) {
  WriteBbs(Callers(12));
  PressKeysForPrompts(2);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  ASSERT_EQ(Prompts().size(), 2u);
  ExpectText(Prompts()[0], 7, 1, "01 Caller 1");
  ExpectText(Prompts()[0], 18, 1, "12 Caller 12");
  ExpectPageEnd(Prompts()[0], 19, "There's 12 Callers So Far!");
  ExpectHeader(Prompts()[1]);
  ExpectPageEnd(Prompts()[1], 7, "Total of 12 Callers to Test Board");
  EXPECT_EQ(LogLines().size(), 5u);
}

// One record past a full page: the numbering runs on across pages while the row starts again at 7,
// which puts the page end at row 8.
TEST_F(DoorRunTest, ThirteenthRecordStandsAloneAtRowSeven) {
  WriteBbs(Callers(13));
  PressKeysForPrompts(2);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  ASSERT_EQ(Prompts().size(), 2u);
  ExpectPageEnd(Prompts()[0], 19, "There's 12 Callers So Far!");
  ExpectHeader(Prompts()[1]);
  ExpectText(Prompts()[1], 7, 1, "13 Caller 13");
  ExpectPageEnd(Prompts()[1], 8, "Total of 13 Callers to Test Board");
}

TEST_F(DoorRunTest, RowLayout) {
  std::vector<LastCallRecord> records = {
      Caller("Ann Local", 5, 0, 1, "Anchorage"),
      Caller("Bob Remote", 12, 38400, 70000, "Bern"),
      Caller("Cy Far", 3, 2400, 2, "Twenty-Two Characters"),
  };
  // The record's field is set directly to all 22 characters, two more than fit between columns 61
  // and 80.
  records[2].Location = "Twenty-Two Characters!";
  WriteBbs(records);
  PressKeysForPrompts(1);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  ASSERT_EQ(Prompts().size(), 1u);
  const ScreenSnapshot& screen = Prompts()[0];

  ExpectText(screen, 7, 1, "01 Ann Local");
  // The number and its blank take three columns in bright green, so the name begins in column 4.
  ExpectAttributes(screen, 7, 1, 3, 10);
  ExpectAttributes(screen, 7, 4, 9, 15);
  // Node 5 is padded to two digits, and a speed of 0 shows as the word Local.
  ExpectText(screen, 7, 23, " 05   Local");
  ExpectAttributes(screen, 7, 23, 6, 13);
  // One colour for each letter of Local; the last two are both white.
  const std::uint8_t local_colours[] = {9, 11, 3, 15, 15};
  for (int i = 0; i < 5; ++i) ExpectAttributes(screen, 7, 29 + i, 1, local_colours[i]);
  ExpectText(screen, 7, 39, "10:00  10:15");
  ExpectAttributes(screen, 7, 39, 5, 11);
  ExpectAttributes(screen, 7, 46, 5, 11);
  ExpectText(screen, 7, 54, "New!");
  // The same colours with the blink bit added: 128 + 9, 128 + 11, 128 + 3 and 128 + 15. A first
  // call shows this word instead of the number 1.
  const std::uint8_t new_colours[] = {137, 139, 131, 143};
  for (int i = 0; i < 4; ++i) ExpectAttributes(screen, 7, 54 + i, 1, new_colours[i]);
  // The trailing blanks check that the field is cleared up to column 80, not just that the name is
  // there.
  ExpectText(screen, 7, 61, "Anchorage           ");
  ExpectAttributes(screen, 7, 61, 9, 7);

  ExpectText(screen, 8, 1, "02 Bob Remote");
  ExpectText(screen, 8, 23, " 12   38400");
  ExpectAttributes(screen, 8, 29, 5, 5);
  // 70000 does not fit into 16 bits, so a count cut to a word would show as 4464. Its five digits
  // end two columns before the location.
  ExpectText(screen, 8, 54, "70000  Bern");
  ExpectAttributes(screen, 8, 54, 5, 3);

  ExpectText(screen, 9, 23, " 03   2400");
  ExpectText(screen, 9, 61, "Twenty-Two Character");
  // The last two characters wrap onto the next row, where the page end begins.
  ExpectText(screen, 10, 1, "s!\xC4\xC4");
  // The wrapped characters keep the location's colour 7, and the page end's rule follows them
  // instead of overwriting them.
  ExpectAttributes(screen, 10, 1, 2, 7);
}

// Eight full pages hold 96 callers, so the ninth has callers 97 to 100 in rows 7 to 10 and its
// page end at row 11.
TEST_F(DoorRunTest, RowNumbersTakeThreeDigitsFromOneHundred) {
  WriteBbs(Callers(100));
  PressKeysForPrompts(9);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  ASSERT_EQ(Prompts().size(), 9u);
  ExpectText(Prompts()[0], 15, 1, "09 Caller 9");
  ExpectText(Prompts()[8], 10, 1, "100 Caller 100");
  // With three digits the number field grows to four columns and pushes the name to column 5,
  // instead of cutting into it.
  ExpectAttributes(Prompts()[8], 10, 1, 4, 10);
  ExpectAttributes(Prompts()[8], 10, 5, 10, 15);
  ExpectPageEnd(Prompts()[8], 11, "Total of 100 Callers to Test Board");
}

TEST_F(DoorRunTest, AliasSwitchChoosesHandles) {
  struct Case {
    const char* switch_text;
    const char* shown;
  };
  // Only the all-capital and all-small forms choose handles; other second arguments fall back to
  // real names without an error. The two blanks after the real name prove that no " H" follows it.
  const Case kCases[] = {{"-ALIAS", "01 Caller 1 H"}, {"-alias", "01 Caller 1 H"},
                         {"-Alias", "01 Caller 1  "}, {"-?", "01 Caller 1  "}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.switch_text);
    // Session and application state are globals that outlive a run, so each case puts them back to
    // their defaults. The snapshots are cleared as well, or the count below would include those of
    // earlier cases.
    kit::DoorSession = {};
    State = AppState{};
    snapshot_keyboard_.snapshots.clear();
    WriteBbs(Callers(1));
    // The loop does not set the clock back, so the key is timed from the present moment and not at
    // a fixed time.
    sim_.keyboard.PressAt(sim_.clock.Now() + 10'000, ' ');
    EXPECT_EQ(RunMain({"BBS", c.switch_text}), 0);
    ASSERT_EQ(Prompts().size(), 1u);
    ExpectText(Prompts()[0], 7, 1, c.shown);
  }
}

// Hidden callers take no row, no number and no part in the counts. Callers 2 and 6 of 14 are
// hidden, so Caller 3 becomes number 02, Caller 14 becomes 12, and the twelve left fill one page
// and leave an empty second one.
TEST_F(DoorRunTest, HiddenCallersAreLeftOutEntirely) {
  std::vector<LastCallRecord> records = Callers(14);
  records[1].Attribute = kHiddenCallerBit;
  // A second bit is set beside the hidden one, so comparing the whole attribute for equality would
  // miss this caller; the bit has to be masked out.
  records[5].Attribute = kHiddenCallerBit | 0x80;
  WriteBbs(records);
  PressKeysForPrompts(2);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  ASSERT_EQ(Prompts().size(), 2u);
  // The closing blank tells Caller 1 from Callers 10 to 14.
  ExpectText(Prompts()[0], 7, 1, "01 Caller 1 ");
  ExpectText(Prompts()[0], 8, 1, "02 Caller 3 ");
  ExpectText(Prompts()[0], 18, 1, "12 Caller 14");
  ExpectPageEnd(Prompts()[0], 19, "There's 12 Callers So Far!");
  ExpectPageEnd(Prompts()[1], 7, "Total of 12 Callers to Test Board");
}

TEST_F(DoorRunTest, PartialLastRecordEndsTheList) {
  WriteBbs({});
  // Two whole records and 50 bytes of a third. The fragment must neither appear as a row nor raise
  // a read error; the list simply ends, and the run is logged to its finish.
  dir_.Write("BBS/LASTCALL.BBS", LastCallBytes(Callers(2)) + std::string(50, 'x'));
  PressKeysForPrompts(1);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  ASSERT_EQ(Prompts().size(), 1u);
  ExpectText(Prompts()[0], 8, 1, "02 Caller 2");
  ExpectPageEnd(Prompts()[0], 9, "Total of 2 Callers to Test Board");
  EXPECT_EQ(LogLines().size(), 5u);
}

TEST_F(DoorRunTest, ControlCharactersInCallerTextsShowAsQuestionMarks) {
  std::vector<LastCallRecord> records = {Caller("Evil\x1b[2J\x07", 1, 2400, 3, "Loc\x1b[31m\x7f")};
  // The literal is split because a hex escape takes every hex digit after it: written as one, the
  // 0 would become part of the escape.
  records[0].LogOn = "1\x1b" "0:0";
  WriteBbs(records, 2400);
  AnswerAnsi();
  PressKeysForPrompts(1);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  ASSERT_EQ(Prompts().size(), 1u);
  ExpectText(Prompts()[0], 7, 1, "01 Evil?[2J?");
  ExpectText(Prompts()[0], 7, 39, "1?0:0");
  ExpectText(Prompts()[0], 7, 61, "Loc?[31m?");
  const std::string& sent = sim_.fossil.Sent();
  EXPECT_NE(sent.find("Evil?[2J?"), std::string::npos);
  // The stream is full of the door's own escape sequences, so a bare ESC proves nothing. The
  // search is for an ESC right after the caller's text; DEL has no place in the door's output and
  // can be searched for alone.
  EXPECT_EQ(sent.find("Evil\x1b"), std::string::npos);
  EXPECT_EQ(sent.find("Loc\x1b"), std::string::npos);
  EXPECT_EQ(sent.find('\x7f'), std::string::npos);
}

TEST_F(DoorRunTest, RemoteCallerWithAnsiTerminal) {
  WriteBbs(Callers(2), 2400);
  dir_.Write("BBS/DORINFO1.DEF", DropFile(2400, 0));  // the drop file says plain
  AnswerAnsi();
  PressKeysForPrompts(1);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  // The terminal's answer outranks the drop file: the session ends in ANSI mode although the file
  // said plain.
  EXPECT_EQ(kit::DoorSession.GraphicsMode, kit::GraphicsMode::Ansi);
  const std::string& sent = sim_.fossil.Sent();
  EXPECT_NE(sent.find("\x1b[6n"), std::string::npos);
  // Only the tail is searched for, because with colour on, the letters before it are split by
  // colour codes.
  EXPECT_NE(sent.find("i Detected.."), std::string::npos);
  EXPECT_NE(sent.find("Caller 2"), std::string::npos);
  EXPECT_NE(sent.find("Registered To: "), std::string::npos);
  ASSERT_EQ(Prompts().size(), 1u);
  ExpectPageEnd(Prompts()[0], 9, "Total of 2 Callers to Test Board");
  EXPECT_EQ(LogLines().size(), 5u);
}

// No answer to the cursor request is queued, so detection finds nothing and the refusal screen
// appears in place of the list.
TEST_F(DoorRunTest, RemoteCallerWithoutAnsiIsRefused) {
  WriteBbs(Callers(2), 2400);
  sim_.keyboard.PressAt(60'000, ' ');
  EXPECT_EQ(RunMain({"BBS"}), 0);
  EXPECT_EQ(Row(1).substr(0, 50), "Quorvane Door for RemoteAccess 2.xx  by Halvering ");
  EXPECT_EQ(sim_.console.AttributeAt(1, 1), 15);
  EXPECT_EQ(Row(2), std::string(61, '\xC4') + std::string(19, ' '));
  EXPECT_EQ(sim_.console.AttributeAt(1, 2), 7);
  EXPECT_EQ(Row(3), std::string(80, ' '));
  EXPECT_EQ(Row(4).substr(0, 47), "Sorry, I Don't Detect ANSi From Your Terminal..");
  EXPECT_EQ(Row(5).substr(0, 45), "You Must Have ANSi to See the Quorvane List..");
  EXPECT_EQ(Row(7).substr(0, 48), std::string(31, ' ') + "\x9D Press Any Key \x9D");
  // This wait takes its key, unlike the MORE prompt and the syntax screen, which leave theirs
  // unread.
  EXPECT_EQ(sim_.keyboard.KeysLeft(), 0u);
  EXPECT_FALSE(sim_.console.CursorHidden());
  // The refusal comes before the start lines, so a refused caller leaves no trace in the log.
  EXPECT_EQ(dir_.Read("RA.LOG"), "");
  EXPECT_EQ(sim_.fossil.Sent().find("Caller 1"), std::string::npos);
}

TEST_F(DoorRunTest, CarrierLostAtAMorePromptKeepsOnlyTheStartLines) {
  WriteBbs(Callers(13), 2400);
  AnswerAnsi();
  // No key is queued, so the loss of the carrier is what ends the prompt. The run still returns 0,
  // but the finishing lines are not written.
  sim_.fossil.DropCarrierAt(8'000);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  EXPECT_TRUE(Prompts().empty());
  const std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], std::string(79, '\xC4'));
  EXPECT_EQ(log[1].substr(6), "> Quorvane Door Excuted by Jane Doe");
}

TEST_F(DoorRunTest, RelativeLogPathIsTakenFromTheStartDirectory) {
  WriteBbs(Callers(1));
  dir_.Write("BBS/CONFIG.RA", ConfigBytes("Test Board", "Sam Sysop", "LOGS\\SYSTEM.LOG"));
  dir_.Write("LOGS/SYSTEM.LOG", "old line\r\n");
  // A second log of the same name lies below the BBS directory. As both exist, a path resolved
  // from the wrong place would show up as text in this one and not as an open error.
  dir_.Write("BBS/LOGS/SYSTEM.LOG", "");
  PressKeysForPrompts(1);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  const std::string log = dir_.Read("LOGS/SYSTEM.LOG");
  EXPECT_EQ(log.substr(0, 10), "old line\r\n");
  EXPECT_NE(log.find("> Quorvane Door Finished!\r\n"), std::string::npos);
  EXPECT_EQ(dir_.Read("BBS/LOGS/SYSTEM.LOG"), "");
}

// The directory's name alone has 96 characters. The door leaves it for BBS and must come back to
// it, so a shortened copy would miss both the directory and the log in it.
TEST_F(DoorRunTest, LongStartDirectoryIsKeptWhole) {
  const std::string deep = "start-" + std::string(90, 'd');
  std::filesystem::create_directories(dir_.Path() / deep);
  std::filesystem::current_path(dir_.Path() / deep);
  WriteBbs({});
  dir_.Write(deep + "/BBS/DORINFO1.DEF", DropFile(0));
  dir_.Write(deep + "/BBS/CONFIG.RA", ConfigBytes());
  dir_.Write(deep + "/BBS/LASTCALL.BBS", LastCallBytes(Callers(1)));
  dir_.Write(deep + "/RA.LOG", "");
  PressKeysForPrompts(1);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  EXPECT_EQ(std::filesystem::current_path(), dir_.Path() / deep);
  EXPECT_NE(dir_.Read(deep + "/RA.LOG").find("Finished!"), std::string::npos);
}

// The file's three lines replace rows 1 to 3 only. The rules and headings still follow from row 4,
// and callers from row 7, because the file ends with its third line break.
TEST_F(DoorRunTest, HeaderFileReplacesTheBuiltInArtOnEveryPage) {
  WriteBbs(Callers(13));
  dir_.Write("QUORVHDR.ANS", "\x1b[1;33mOWN HEADER\r\nsecond\r\nthird\r\n");
  PressKeysForPrompts(2);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  ASSERT_EQ(Prompts().size(), 2u);
  for (const ScreenSnapshot& screen : Prompts()) {
    ExpectText(screen, 1, 1, "OWN HEADER ");
    // Bold plus yellow gives 8 + 6 = 14.
    EXPECT_EQ(screen.AttributeAt(1, 1), 14);
    EXPECT_EQ(screen.RowText(4), std::string(80, '\xC4'));
  }
  ExpectText(Prompts()[1], 7, 1, "13 Caller 13");
}

TEST_F(DoorRunTest, FileErrorsEndWithTheirNumbers) {
  struct Case {
    const char* what;
    void (*damage)(const testing_support::TempDir&);
    int exit_code;
    const char* message;
  };
  // Each case damages one file after a complete set was written, so the first failure is the one
  // named. The short CONFIG.RA opens normally, which is why its error comes from Read and not from
  // Reset.
  const Case kCases[] = {
      {"missing BBS directory",
       [](const testing_support::TempDir& dir) { std::filesystem::remove_all(dir.Path() / "BBS"); },
       3, "Runtime error 3 at ChDir(BBS)."},
      {"missing CONFIG.RA",
       [](const testing_support::TempDir& dir) { std::filesystem::remove(dir.Path() / "BBS/CONFIG.RA"); },
       2, "Runtime error 2 at Reset(BBS\\CONFIG.RA)."},
      {"short CONFIG.RA",
       [](const testing_support::TempDir& dir) { dir.Write("BBS/CONFIG.RA", std::string(6330, '\0')); },
       100, "Runtime error 100 at Read(BBS\\CONFIG.RA)."},
      {"missing LASTCALL.BBS",
       [](const testing_support::TempDir& dir) { std::filesystem::remove(dir.Path() / "BBS/LASTCALL.BBS"); },
       2, "Runtime error 2 at Reset(BBS\\LASTCALL.BBS)."},
      {"missing log",
       [](const testing_support::TempDir& dir) { std::filesystem::remove(dir.Path() / "RA.LOG"); },
       2, "Runtime error 2 at Append(RA.LOG)."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    kit::DoorSession = {};
    State = AppState{};
    // A case that fails after ChDir leaves the process inside BBS, so the start directory is
    // restored before the files are written anew.
    std::filesystem::current_path(dir_.Path());
    WriteBbs(Callers(1));
    c.damage(dir_);
    sim_.process.arguments = {"BBS"};
    std::string message;
    // -1 is no expected code, so a run that ends without throwing fails the check.
    int exit_code = -1;
    try {
      Main();
    } catch (const platform::ProcessEnded& ended) {
      exit_code = ended.exit_code;
      message = ended.message;
    }
    EXPECT_EQ(exit_code, c.exit_code);
    EXPECT_EQ(message, c.message);
    // Shows how far each run got: a failed ChDir never left the start directory, and the log is
    // opened after the return to it, while the other errors strike inside BBS. The std::string
    // compares the text; two plain pointers would be compared by address.
    EXPECT_EQ(std::filesystem::current_path(), c.exit_code == 3 || std::string(c.what) == "missing log"
                                                    ? dir_.Path()
                                                    : dir_.Path() / "BBS");
    if (std::filesystem::exists(dir_.Path() / "RA.LOG")) {
      EXPECT_EQ(dir_.Read("RA.LOG"), "");
    }
  }
}

TEST_F(DoorRunTest, RowKitCallsGoOutInTheirOrder) {
  // Colour before or after the cursor move, and the real line ends, show only on the line.
  // The blanks after the location reach column 80; the PC's wrap is named there.
  WriteBbs({Caller("Ann", 5, 0, 1, "Anchorage"), Caller("Bob", 12, 38400, 70000, "Bern")}, 2400);
  AnswerAnsi();
  PressKeysForPrompts(1);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  const std::string& sent = sim_.fossil.Sent();
  // The location is followed by 20 blanks whatever its length, then by 20 backspaces. After the 9
  // letters of Anchorage, 11 blanks reach column 80 and 9 go onto the next row.
  const std::string backspaces(20, '\b');
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case kCases[] = {
      {"local first call",
       "\x1b[7;1H\x1b[1;32;40m" "01 " "\x1b[1;37;40m" "Ann"
       "\x1b[7;23H\x1b[1;35;40m" " 05    "
       "\x1b[0;35;40m\x1b[7;29H"
       "\x1b[1;34;40mL\x1b[1;36;40mo\x1b[0;36;40mc\x1b[1;37;40mal"
       "\x1b[7;39H\x1b[1;36;40m" "10:00\r\n"
       "\x1b[7;46H" "10:15\r\n"
       "\x1b[0;36;40m\x1b[7;54H"
       "\x1b[1;34;40;5mN\x1b[0;1;36;40;5me\x1b[0;0;36;40;5mw\x1b[0;1;37;40;5m!\r\n"
       "\x1b[0;0;37;40m\x1b[7;61H" "Anchorage" + std::string(11, ' ') + "\x1b[8;1H" + std::string(9, ' ') +
           backspaces},
      {"remote caller",
       "\x1b[8;1H\x1b[1;32;40m" "02 " "\x1b[1;37;40m" "Bob"
       "\x1b[8;23H\x1b[1;35;40m" " 12    "
       "\x1b[0;35;40m\x1b[8;29H" "38400"
       "\x1b[8;39H\x1b[1;36;40m" "10:00\r\n"
       "\x1b[8;46H" "10:15\r\n"
       "\x1b[0;36;40m\x1b[8;54H" "70000\r\n"
       "\x1b[0;37;40m\x1b[8;61H" "Bern" + std::string(16, ' ') + "\x1b[9;1H" + std::string(4, ' ') + backspaces},
  };
  // Each row is one unbroken string, so an additional colour code or a swapped pair of calls
  // anywhere in it makes the search fail.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(sent.find(c.bytes), std::string::npos);
  }
}

TEST_F(DoorRunTest, HeaderGoesOutByteForByteAndItsRedrawStartsAtTheLeftEdge) {
  WriteBbs(Callers(12), 2400);
  AnswerAnsi();
  PressKeysForPrompts(2);
  EXPECT_EQ(RunMain({"BBS"}), 0);
  const std::string& sent = sim_.fossil.Sent();

  const std::string top = "\x1b[1C\x1b[0;1;37;40m" + std::string(78, '\xDC') + "\r\n";
  // 30 + 34 + 13 = 77 characters, columns 3 to 79. With the blank in column 2 they make the bar's
  // 78 columns.
  const std::string title = "Quorvane for RemoteAccess 2.xx" + std::string(34, ' ') + "By Halvering ";
  // The bar fills row 2; the shadow row is named after the wrap.
  const std::string bar = " \x1b[0;30;47m\x1b[0;30;47m \x1b[0;30;47m" + title + "\x1b[40m \x1b[3;1H\x1b[0;1;30;40m " +
                          std::string(78, '\xDF') + "\x1b[0;37;40m\r\n";
  const int runs[][2] = {{1, 1},  {9, 4},  {1, 8}, {9, 11}, {1, 6}, {9, 13},
                         {1, 18}, {9, 11}, {1, 3}, {9, 4},  {1, 1}};
  std::string rule_after_art;
  std::string rule_after_headings;
  bool first = true;
  for (const auto& run : runs) {
    const std::string colour = run[0] == 1 ? "\x1b[0;34;40m" : "\x1b[1;34;40m";
    const std::string dashes(static_cast<std::size_t>(run[1]), '\xC4');
    rule_after_art += colour + dashes;
    // Colour 1 is already set by the headings' last colour, so their rule's first run has none.
    rule_after_headings += (first ? "" : colour) + dashes;
    first = false;
  }
  std::string headings = "## UserName/Handle    Node  BaudRate  LogOn  LogOff  Times  Location";
  headings.resize(80, ' ');
  // Each row of the block fills all 80 columns: the next row's start is named.
  const std::string column_block = rule_after_art + "\x1b[5;1H\x1b[1;37;40m\x1b[44m" + headings +
                                   "\x1b[6;1H\x1b[0;34;40m\x1b[40m" + rule_after_headings;

  const std::string first_page = "\x1b[2J\x1b[H" + top + bar + column_block + "\x1b[7;1H";
  // The redraw differs by ESC [ 255 D, a move left by more than any column number, which ends at
  // the left edge wherever the cursor stood.
  const std::string redraw = "\x1b[2J\x1b[H\x1b[255D" + top + bar + column_block;
  EXPECT_NE(sent.find(first_page), std::string::npos);
  const std::size_t redrawn = sent.find(redraw);
  ASSERT_NE(redrawn, std::string::npos);
  EXPECT_GT(redrawn, sent.find("There's 12 Callers So Far!"));
  // Clear screen takes 4 bytes and home 3, so the move left sits 7 bytes into the redraw; finding
  // the first one there shows the first page had none.
  EXPECT_EQ(sent.find("\x1b[255D"), redrawn + 7);  // only the redraw has it
}

TEST_F(DoorRunTest, AnsiDetectedLineIsWrittenInTheDropFilesMode) {
  struct Case {
    const char* what;
    int graphics;
    std::string line;
    std::string before_clear;  // a caller who had no ANSI colour yet gets the local one in full
  };
  const Case kCases[] = {
      {"plain drop file: no colour codes yet", 0, "ANSi Detected..\r\n", "\x1b[0;37;40m"},
      {"ansi drop file", 1,
       "\x1b[1;37;40mA\x1b[0;31;40mN\x1b[1;31;40mS\x1b[1;37;40mi Detected..\r\n", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    kit::DoorSession = {};
    State = AppState{};
    snapshot_keyboard_.snapshots.clear();
    // The line's bytes pile up over the runs, so the second case could otherwise match text sent
    // by the first.
    sim_.fossil.ClearSent();
    WriteBbs({}, 2400);
    dir_.Write("BBS/DORINFO1.DEF", DropFile(2400, c.graphics));
    AnswerAnsi();
    sim_.keyboard.PressAt(sim_.clock.Now() + 10'000, ' ');
    EXPECT_EQ(RunMain({"BBS"}), 0);
    const std::string& sent = sim_.fossil.Sent();
    const std::size_t line = sent.find(c.line);
    ASSERT_NE(line, std::string::npos);
    // The screen is cleared just before it, and the header art follows it at once.
    EXPECT_EQ(sent.substr(line + c.line.size(), c.before_clear.size() + 4), c.before_clear + "\x1b[2J");
    EXPECT_EQ(kit::DoorSession.GraphicsMode, kit::GraphicsMode::Ansi);
  }
}

// Drives the prompt without the door around it. The session is opened through the kit directly,
// and the opening bytes and waits are set aside so that the tests see only those of the prompt.
class MorePromptTest : public AppTest {
 protected:
  void StartRemoteSession() {
    kit::KitStartup();
    kit::OpenSession(1, 2400, "Test Caller", "Tester", 3600, kit::GraphicsMode::Ansi, 25);
    kit::SetColour(7);
    sim_.fossil.ClearSent();
    // The clock keeps its full list of waits, so the present length marks where the prompt's own
    // begin.
    delays_before_ = sim_.clock.Delays().size();
  }
  std::vector<std::uint32_t> DelaysSinceStart() const {
    const std::vector<std::uint32_t>& delays = sim_.clock.Delays();
    return {delays.begin() + static_cast<std::ptrdiff_t>(delays_before_), delays.end()};
  }
  std::size_t delays_before_ = 0;
};

TEST_F(MorePromptTest, OneCycleSpellsMoreWithSpinnersAndErasesItself) {
  StartRemoteSession();
  const std::int64_t started = sim_.clock.Now();
  MoreAnimation();

  std::string spinner;
  // Nine glyphs turn on the spot: each is followed by a backspace, and the letter then overwrites
  // the last one.
  const char* const kSpin[] = {"\x1b[1;37;40m\xB3", "\x1b[1;36;40m/", "\x1b[0;36;40m-",
                               "\x1b[1;34;40m\\",   "\x1b[0;34;40m\xB3", "\x1b[1;37;40m/",
                               "\x1b[1;36;40m-",    "\x1b[0;36;40m\\",   "\x1b[1;37;40m\xB3"};
  for (const char* glyph : kSpin) spinner += std::string(glyph) + "\b";
  std::string expected = "\x1b[1;36;40m...\x1b[0;36;40m\xFA";
  for (const char letter : std::string("MORE!!")) expected += spinner + "\x1b[1;34;40m" + letter;
  expected += "\x1b[0;36;40m\xFA\x1b[1;36;40m... ";
  // One erasure for each visible character: 3 dots, the small dot, 6 letters, the second small
  // dot, then 3 dots and a blank make 15.
  for (int i = 0; i < 15; ++i) expected += "\b \b";
  EXPECT_EQ(sim_.fossil.Sent(), expected);

  // The sum is 3 * 40 + 6 * (8 * 20 + 40) + 3 * 40 + 200 + 15 * 40 = 2240 ms, in 3 + 54 + 4 + 15 =
  // 76 waits. A change here also changes the limits in the tests below.
  std::vector<std::uint32_t> waits = {40, 40, 40};
  for (int letter = 0; letter < 6; ++letter) {
    waits.insert(waits.end(), 8, 20);
    waits.push_back(40);
  }
  waits.insert(waits.end(), {40, 40, 40, 200});
  waits.insert(waits.end(), 15, 40);
  EXPECT_EQ(DelaysSinceStart(), waits);
  EXPECT_GE(sim_.clock.Now() - started, 2240);

  // The spinner hides the cursor; the erased prompt leaves it where it began.
  EXPECT_TRUE(sim_.console.CursorHidden());
  EXPECT_EQ(sim_.console.ScreenCursorColumn(), 1);
}

TEST_F(MorePromptTest, LateWakeUpsNeitherStretchTheCycleNorChangeItsBytes) {
  StartRemoteSession();
  MoreAnimation();  // the first cycle names its colour in full; the later ones alike
  sim_.fossil.ClearSent();
  MoreAnimation();
  const std::string punctual = sim_.fossil.Sent();
  sim_.fossil.ClearSent();

  // Every one of the cycle's 76 waits wakes 15 ms late: timed one after
  // another they would add 1140 ms; from the cycle's start only the last counts.
  sim_.clock.SetWakeLateness(15);
  const std::int64_t started = sim_.clock.Now();
  MoreAnimation();
  const std::int64_t took = sim_.clock.Now() - started;
  EXPECT_EQ(sim_.fossil.Sent(), punctual);
  EXPECT_GE(took, 2240);
  // Leaves room for two late wake-ups and 10 ms more, far below the 3380 ms that adding up the
  // lateness would give.
  EXPECT_LT(took, 2240 + 2 * 15 + 10);
}

TEST_F(MorePromptTest, KeyBeforeACycleIsDiscardedAndKeyDuringOneEndsThePrompt) {
  StartRemoteSession();
  const std::int64_t started = sim_.clock.Now();
  sim_.keyboard.PressAt(started, 'a');         // waiting when the first cycle begins
  // The second cycle runs from 2240 to 4480 ms, so 3000 falls inside it. The cycle is still played
  // to its end before the prompt returns.
  sim_.keyboard.PressAt(started + 3'000, 'b');  // during the second cycle
  PageEnd("Message");
  EXPECT_EQ(sim_.keyboard.KeysLeft(), 1u);  // the second key stays unread
  // Two cycles of 2240 ms, not one and not three.
  EXPECT_GE(sim_.clock.Now() - started, 2 * 2240);
  EXPECT_LT(sim_.clock.Now() - started, 3 * 2240);
}

// A record has 118 bytes, so index n needs (n + 1) * 118 of them: 286 bytes hold index 1, which
// ends at 236, but not index 2, which would end at 354.
TEST(CallersListTest, OnlyWholeRecordsWithinTheSixteenBitIndex) {
  EXPECT_FALSE(HasWholeRecord(0, 0));
  EXPECT_FALSE(HasWholeRecord(117, 0));
  EXPECT_TRUE(HasWholeRecord(118, 0));
  EXPECT_FALSE(HasWholeRecord(118, 1));
  EXPECT_TRUE(HasWholeRecord(236 + 50, 1));
  EXPECT_FALSE(HasWholeRecord(236 + 50, 2));
  // The size has room for 70000 records, so index 65535 is refused because of the index limit and
  // not for lack of bytes.
  const std::int64_t huge = 118LL * 70'000;
  EXPECT_TRUE(HasWholeRecord(huge, 65534));
  EXPECT_FALSE(HasWholeRecord(huge, 65535));
}

}  // namespace
}  // namespace app
