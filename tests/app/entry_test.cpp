// Tests of start-up, the command line and the help and syntax screens.
#include "app/entry.h"

#include <string>
#include <vector>

#include "app/app_state.h"
#include "tests/app/app_fixture.h"

namespace app {
namespace {

// Runs the program with different arguments and compares the console cell by cell, colours
// included, so leftover text or a wrongly coloured blank fails too. The tone sweep is tested on
// simulated platforms of its own, as its results are exact counts of tones and waits.
class EntryTest : public AppTest {
 protected:
  // Every cell of a row: the text in `attribute`, the rest blank in colour 7.
  void ExpectRow(std::uint8_t row, const std::string& text, std::uint8_t attribute) {
    SCOPED_TRACE("row " + std::to_string(row));
    for (std::uint8_t column = 1; column <= 80; ++column) {
      // Blanks that belong to `text` count as text and need its attribute. A bar coloured to the
      // edge must therefore be passed padded to 80 characters.
      const bool in_text = column <= text.size();
      const auto expected_char = static_cast<std::uint8_t>(in_text ? text[column - 1u] : ' ');
      EXPECT_EQ(sim_.console.CharAt(column, row), expected_char) << "column " << int(column);
      EXPECT_EQ(sim_.console.AttributeAt(column, row), in_text ? attribute : 7)
          << "column " << int(column);
    }
  }
  void ExpectRowsBlank(std::uint8_t from, std::uint8_t to) {
    for (std::uint8_t row = from; row <= to; ++row) ExpectRow(row, "", 7);
  }
};

TEST_F(EntryTest, HelpScreenCellForCell) {
  for (const char* help : {"-?", "/?", "?"}) {
    SCOPED_TRACE(help);
    // Text is put on the screen beforehand, so the cell checks also prove that the help screen
    // clears it.
    sim_.console.Write("left over");
    EXPECT_EQ(RunMain({help}), 0);
    const std::string rule(80, '\xC4');
    const std::string title = "Quorvane Door by Halvering @ 2:250/713";
    std::string bar = std::string((80 - title.size()) / 2, ' ') + title;
    bar.resize(80, ' ');
    ExpectRow(1, rule, 0x01);
    ExpectRow(2, bar, 0x1F);
    ExpectRow(3, rule, 0x01);
    ExpectRow(4, "", 7);
    ExpectRow(5, "Syntax:", 7);
    ExpectRow(6, "       The Following Command Line Switches Are Available..", 15);
    ExpectRow(7, rule, 8);
    ExpectRow(8, "       QUORVA.EXE -ALIAS", 11);
    ExpectRow(9, "       ( Tells QUORVA.EXE to Use the Users's Alias )", 3);
    ExpectRow(10, "       ( If NO Switch is Used, QUORVA.EXE Will Use REAL NAMES by Default )", 3);
    ExpectRow(11, "", 7);
    ExpectRow(12, "       QUORVA.EXE -? /? or ?", 11);
    ExpectRow(13, "       ( This HELP Screen )", 3);
    ExpectRowsBlank(14, 25);
    // The text ends in row 13, yet the cursor is expected three rows below it.
    EXPECT_EQ(sim_.console.CursorRow(), 16);
    EXPECT_EQ(sim_.console.CursorColumn(), 1);
  }
  // No wait, no tone, nothing to the line.
  EXPECT_EQ(sim_.clock.TotalDelayMilliseconds(), 0);
  EXPECT_TRUE(sim_.speaker.Events().empty());
  EXPECT_TRUE(sim_.fossil.Calls().empty());
}

TEST_F(EntryTest, HelpArgumentWinsOverADirectory) {
  WriteBbs(Callers(1));
  EXPECT_EQ(RunMain({"/?", "BBS"}), 0);
  EXPECT_EQ(sim_.console.RowText(5).substr(0, 7), "Syntax:");
  // An empty log shows that the door did not run, although a complete BBS directory was named.
  EXPECT_EQ(dir_.Read("RA.LOG"), "");
}

TEST_F(EntryTest, HelpArgumentsAreExact) {
  // Neither of these is a help argument: they are taken as a BBS directory.
  for (const char* not_help : {"-??", "-h", "? "}) {
    SCOPED_TRACE(not_help);
    State = AppState{};
    kit::DoorSession = {};
    // 3 is the exit code of a failed ChDir. The argument with a trailing blank shows that nothing
    // is trimmed before the comparison.
    EXPECT_EQ(RunMain({not_help}), 3);
  }
}

TEST_F(EntryTest, SyntaxScreenAndToneUntilAKey) {
  sim_.keyboard.PressAt(100, 'x');
  EXPECT_EQ(RunMain({}), 0);
  ExpectRow(1, "Quorvane Door for RemoteAccess 2.xx", 15);
  ExpectRow(2, "", 7);
  ExpectRow(3, "Syntax:", 15);
  ExpectRow(4, "       QUORVA.EXE < Command Line Switches > - Below", 15);
  ExpectRow(5, "", 7);
  ExpectRow(6, "       Switch 1 < Path to DORINFO1.DEF, LASTCALL.BBS, CONFIG.RA>", 11);
  ExpectRow(7, "       E.g.- QUORVA.EXE C:\\RA  < Do NOT Put a Trailing BackSlash >", 3);
  ExpectRow(8, "", 7);
  ExpectRow(9, "       Switch 2 < Blank if Wanting Real Names > or < -ALIAS > for Alias Usage >",
            11);
  ExpectRow(10, "       E.g.- QUORVA.EXE C:\\RA  < No 2nd Switch - Real Names Used >", 3);
  ExpectRow(11, "       E.g.- QUORVA.EXE C:\\RA -ALIAS  < 2nd Switch Entered * Alias Names Used >",
            3);
  ExpectRowsBlank(12, 13);
  ExpectRow(14, std::string(31, ' ') + "\x9D Press Any Key \x9D", 15);
  ExpectRowsBlank(15, 25);
  // 31 blanks and 17 characters end in column 48, so the cursor waits in 49 with no line break
  // after the text.
  EXPECT_EQ(sim_.console.CursorColumn(), 49);
  EXPECT_EQ(sim_.keyboard.KeysLeft(), 1u);  // the key is left unread
  EXPECT_FALSE(sim_.keyboard.BreakCheck());
  EXPECT_TRUE(sim_.fossil.Calls().empty());
}

TEST_F(EntryTest, ToneSweepEndsTwoSweepsAfterTheOneThatSawTheKey) {
  struct Case {
    const char* what;
    std::int64_t key_at_ms;
    int sweeps;
  };
  // A sweep is 301 tones of 1 ms each.
  const Case kCases[] = {
      {"key before the first sweep ends", 100, 3},
      {"key during the second sweep", 400, 4},
      {"key during the fifth sweep", 1300, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A platform for each case starts the tone list and key queue empty. The fixture's services
    // are installed again at the end of the pass, before this object goes away.
    platform::SimPlatform sim;
    platform::Installed() = sim.Services();
    sim.keyboard.PressAt(sim.clock.Now() + c.key_at_ms, 'k');
    ToneSweep();
    const std::vector<std::uint16_t> tones = sim.speaker.Tones();
    ASSERT_EQ(tones.size(), 301u * c.sweeps);
    for (std::size_t i = 0; i < tones.size(); ++i) {
      // Tones rise by 1 Hz from 300 to 600 and start again: tone 300 is 600 Hz, tone 301 is 300
      // Hz.
      ASSERT_EQ(tones[i], 300 + i % 301) << "tone " << i;
    }
    // The count stays 3 whether 3, 4 or 7 sweeps were played, so silence does not come once per
    // sweep.
    EXPECT_EQ(sim.speaker.Silences(), 3);
    EXPECT_EQ(sim.speaker.Events().back().hertz, 0);
    EXPECT_EQ(sim.keyboard.KeysLeft(), 1u);
    platform::Installed() = sim_.Services();
  }
}

// Without a speaker the 301 single waits of a sweep become one wait of 301 ms. The number of
// sweeps after a key stays the same as with sound.
TEST_F(EntryTest, ToneSweepWithoutASpeakerWaitsEachSweepsTimeInOneWait) {
  struct Case {
    const char* what;
    std::int64_t key_at_ms;
    std::size_t sweeps;
  };
  const Case kCases[] = {
      {"key before the first sweep ends", 100, 3},
      {"key during the fifth sweep", 1300, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    platform::SimPlatform sim;
    platform::Installed() = sim.Services();
    sim.speaker.SetAudible(false);
    const std::int64_t started = sim.clock.Now();
    sim.keyboard.PressAt(started + c.key_at_ms, 'k');
    ToneSweep();
    // The constructor with parentheses makes `sweeps` copies of 301, so one wait split in two
    // would fail even with the same total.
    EXPECT_EQ(sim.clock.Delays(), std::vector<std::uint32_t>(c.sweeps, 301u));
    EXPECT_TRUE(sim.speaker.Tones().empty());
    EXPECT_EQ(sim.keyboard.KeysLeft(), 1u);
    // The same time as the audible sweeps: 301 ms each, plus the keyboard's looks.
    EXPECT_GE(sim.clock.Now() - started, static_cast<std::int64_t>(301 * c.sweeps));
    // The upper limit allows 20 ms in all for looking at the keyboard, much less than one further
    // sweep.
    EXPECT_LT(sim.clock.Now() - started, static_cast<std::int64_t>(301 * c.sweeps + 20));
    platform::Installed() = sim_.Services();
  }
}

// The comparison is exact: mixed case, a slash, a trailing blank and an empty argument are all
// refused.
TEST_F(EntryTest, AliasSwitchOnlyInItsTwoForms) {
  EXPECT_TRUE(IsAliasSwitch("-ALIAS"));
  EXPECT_TRUE(IsAliasSwitch("-alias"));
  EXPECT_FALSE(IsAliasSwitch("-Alias"));
  EXPECT_FALSE(IsAliasSwitch("/ALIAS"));
  EXPECT_FALSE(IsAliasSwitch("-ALIAS "));
  EXPECT_FALSE(IsAliasSwitch(""));
}

}  // namespace
}  // namespace app
