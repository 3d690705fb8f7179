// Tests of the drop file reader.
#include "kit/drop_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "kit/door_session.h"
#include "drop/drop_file.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using testing_support::KitTest;

using DropLines = std::array<std::string, 12>;

DropLines SampleLines() {
  return {"QUORVA TEST BBS", "SYSOP", "PERSON", "COM2", "2400 BAUD", "0",
          "JOHN", "SMITH", "SPRINGFIELD", "1", "100", "60"};
}

// The last line gets a line end too, so no case depends on how an open last line is read.
std::string Join(const DropLines& lines, const std::string& line_end) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + line_end;
  return bytes;
}

class DropFileTest : public KitTest {
 protected:
  // As start-up hands a file it chose over: read once, then applied.
  static void ReadChosen(const std::string& path, drop::Format format, bool line_given) {
    drop::DropFile file = drop::ReadDropFile(format, path);
    // Both flags are set between reading and applying, because they describe how the file was
    // found and not what it holds.
    file.chosen = true;
    file.line_given = line_given;
    ApplyDropFile(file);
  }

  // Writes a drop file whose line `line_number` (1-based) is `content`.
  void WriteWithLine(int line_number, const std::string& content) {
    DropLines lines = SampleLines();
    lines[static_cast<std::size_t>(line_number - 1)] = content;
    dir_.Write("DORINFO1.DEF", Join(lines, "\r\n"));
  }
};

// With CR LF the pair must count as one line end; taken as two, it would add empty lines and shift
// every field.
TEST_F(DropFileTest, EveryLineEndFormReadsTheSameFields) {
  struct Case {
    const char* what;
    const char* line_end;
  };
  const Case kCases[] = {{"CR LF", "\r\n"}, {"LF only", "\n"}, {"CR only", "\r"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DoorSession = {};
    // A code other than Ok is stored first, because only then can the check at the end tell "left
    // alone" from "set to Ok".
    DoorSession.DoorError = DoorError::NotInThisMode;  // success leaves the code alone
    dir_.Write("DORINFO1.DEF", Join(SampleLines(), c.line_end));
    ReadDropFile("");
    EXPECT_EQ(DoorSession.ComPort, 2);
    EXPECT_EQ(DoorSession.BaudRate, 2400);
    EXPECT_EQ(DoorSession.UserName.View(), "John Smith");
    EXPECT_EQ(DoorSession.UserAlias.View(), "John Smith");
    EXPECT_EQ(DoorSession.GraphicsMode, GraphicsMode::Ansi);
    EXPECT_EQ(DoorSession.SecondsLeft, 3600);
    EXPECT_EQ(DoorSession.DoorError, DoorError::NotInThisMode);
  }
}

// One digit is read and the rest of the line is ignored, so COM10 gives 1. A line too short to
// have a fourth character, or with a letter there, gives 0.
TEST_F(DropFileTest, PortIsTheFourthCharacterAlone) {
  const std::pair<const char*, std::int32_t> kCases[] = {
      {"COM2", 2}, {"COM10", 1}, {"COM", 0}, {"CO", 0}, {"", 0}, {"COMX", 0}, {"COM9 extra", 9}};
  for (const auto& [line, port] : kCases) {
    SCOPED_TRACE(line);
    WriteWithLine(4, line);
    ReadDropFile("");
    EXPECT_EQ(DoorSession.ComPort, port);
  }
}

// The text is cut at the first space and must then be a number as a whole. " 2400" leaves nothing
// before the space and "2400BPS" is not a number, so both give 0. A negative number is kept.
TEST_F(DropFileTest, RateIsTheNumberBeforeTheFirstSpace) {
  const std::pair<const char*, std::int32_t> kCases[] = {
      {"2400", 2400},        {"2400 BAUD", 2400}, {"38400 ARQ/V42 ", 38400},
      {" 2400", 0},          {"2400BPS", 0},      {"0", 0},
      {"", 0},               {"-1 x", -1}};
  for (const auto& [line, rate] : kCases) {
    SCOPED_TRACE(line);
    WriteWithLine(5, line);
    ReadDropFile("");
    EXPECT_EQ(DoorSession.BaudRate, rate);
  }
}

// The whole line is converted without trimming, so "1 " is no number and gives 0. The value is
// stored in one byte: 257 becomes 1. A 3 stays 3 here, unlike in DOOR32.SYS.
TEST_F(DropFileTest, GraphicsModeIsStoredAsRead) {
  const std::pair<const char*, std::uint8_t> kCases[] = {
      {"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"1 ", 0}, {"", 0}, {"257", 1}};
  for (const auto& [line, mode] : kCases) {
    SCOPED_TRACE(line);
    WriteWithLine(10, line);
    ReadDropFile("");
    EXPECT_EQ(static_cast<int>(DoorSession.GraphicsMode), mode);
  }
}

// 1001 minutes make 60,060 seconds, more than a signed 16-bit number holds. Negative minutes stay
// negative, and text that is no number counts as 0.
TEST_F(DropFileTest, MinutesBecomeSeconds) {
  const std::pair<const char*, std::int32_t> kCases[] = {
      {"60", 3600}, {"1001", 60060}, {"0", 0}, {"-5", -300}, {"ten", 0}, {"", 0}};
  for (const auto& [line, seconds] : kCases) {
    SCOPED_TRACE(line);
    WriteWithLine(12, line);
    ReadDropFile("");
    EXPECT_EQ(DoorSession.SecondsLeft, seconds);
  }
}

// The space between the names stays when the first name is empty, but none is left at the end when
// the last name is. In the last case 30 letters, the space and "Smit" make up the 35 characters.
TEST_F(DropFileTest, NameIsFirstAndLastNameInProperCase) {
  struct Case {
    const char* first;
    const char* last;
    const char* name;
  };
  const Case kCases[] = {
      {"JOHN", "SMITH", "John Smith"},
      {"JOHN", "", "John"},
      {"jOHN", "sMITH", "John Smith"},
      {"", "SMITH", " Smith"},
      // Cut to 35 characters, first before and again after the last name is added.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN", "SMITH", "Abcdefghijklmnopqrstuvwxyzabcdefghi"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", "SMITHERS", "Abcdefghijklmnopqrstuvwxyzabcd Smit"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.first) + "/" + c.last);
    DropLines lines = SampleLines();
    lines[6] = c.first;
    lines[7] = c.last;
    dir_.Write("DORINFO1.DEF", Join(lines, "\r\n"));
    ReadDropFile("");
    EXPECT_EQ(DoorSession.UserName.View(), c.name);
    EXPECT_EQ(DoorSession.UserAlias.View(), c.name);
  }
}

// The fields start with values no drop file here would give, so any write to them would show.
// Graphics mode is not set and must keep its default.
TEST_F(DropFileTest, MissingFileSetsErrorNineAndKeepsEveryField) {
  DoorSession.ComPort = 4;
  DoorSession.BaudRate = 9600;
  DoorSession.UserName = "Earlier Caller";
  DoorSession.SecondsLeft = 77;
  ReadDropFile("");
  EXPECT_EQ(DoorSession.DoorError, DoorError::FileNotOpened);
  EXPECT_EQ(DoorSession.ComPort, 4);
  EXPECT_EQ(DoorSession.BaudRate, 9600);
  EXPECT_EQ(DoorSession.UserName.View(), "Earlier Caller");
  EXPECT_EQ(DoorSession.SecondsLeft, 77);
  EXPECT_EQ(DoorSession.GraphicsMode, GraphicsMode::Plain);
}

// Unlike a missing file, a file that opens replaces every field, even where its lines have run
// out. An empty line gives 0 or an empty text, and mode 0 is Plain.
TEST_F(DropFileTest, ShortFileReadsMissingLinesAsEmpty) {
  DoorSession.ComPort = 4;
  DoorSession.BaudRate = 9600;
  DoorSession.UserName = "Earlier Caller";
  DoorSession.GraphicsMode = GraphicsMode::Avatar;
  DoorSession.SecondsLeft = 77;
  dir_.Write("DORINFO1.DEF", "QUORVA TEST BBS\r\nSYSOP\r\nPERSON\r\n");
  ReadDropFile("");
  EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
  EXPECT_EQ(DoorSession.ComPort, 0);
  EXPECT_EQ(DoorSession.BaudRate, 0);
  EXPECT_EQ(DoorSession.UserName.View(), "");
  EXPECT_EQ(DoorSession.GraphicsMode, GraphicsMode::Plain);
  EXPECT_EQ(DoorSession.SecondsLeft, 0);
}

TEST_F(DropFileTest, CtrlZEndsTheText) {
  DropLines lines = SampleLines();
  std::string bytes;
  for (std::size_t i = 0; i < 7; ++i) bytes += lines[i] + "\r\n";
  bytes += "\x1a";
  for (std::size_t i = 7; i < 12; ++i) bytes += lines[i] + "\r\n";
  dir_.Write("DORINFO1.DEF", bytes);
  ReadDropFile("");
  EXPECT_EQ(DoorSession.UserName.View(), "John");
  EXPECT_EQ(DoorSession.GraphicsMode, GraphicsMode::Plain);
  EXPECT_EQ(DoorSession.SecondsLeft, 0);
  EXPECT_EQ(DoorSession.BaudRate, 2400);
}

// The whole of the 300-character line has to be consumed. If its remainder were read as a second
// line, the port would be taken from the wrong one.
TEST_F(DropFileTest, OverlongLineDoesNotShiftTheLinesAfterIt) {
  DropLines lines = SampleLines();
  lines[0] = std::string(300, 'B');
  dir_.Write("DORINFO1.DEF", Join(lines, "\n"));
  ReadDropFile("");
  EXPECT_EQ(DoorSession.ComPort, 2);
  EXPECT_EQ(DoorSession.UserName.View(), "John Smith");
  EXPECT_EQ(DoorSession.SecondsLeft, 3600);
}

TEST_F(DropFileTest, ALineThatNeverEndsIsAMalformedFileAndChangesNoField) {
  struct Case {
    const char* what;
    int line_number;
    std::size_t length;
    bool malformed;
  };
  const Case kCases[] = {
      {"the BBS's name at the bound", 1, 64 * 1024, false},
      {"the BBS's name past the bound", 1, 64 * 1024 + 1, true},
      {"the caller's name past the bound, after port and rate", 7, 200 * 1024, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A good reading does not clear the code, so an error from the case before would otherwise
    // remain.
    DoorSession.DoorError = DoorError::Ok;
    DoorSession.ComPort = 4;
    DoorSession.BaudRate = 0;
    DoorSession.UserName = "Earlier Caller";
    DoorSession.SecondsLeft = 77;
    WriteWithLine(c.line_number, std::string(c.length, 'x'));
    ReadDropFile("");
    // The notes are taken in either branch, so none is left over to be counted in the next case.
    const std::vector<std::string> notes = sim_.process.TakeNotes();
    if (c.malformed) {
      EXPECT_EQ(DoorSession.DoorError, DoorError::FileNotOpened);
      EXPECT_EQ(DoorSession.ComPort, 4);
      EXPECT_EQ(DoorSession.BaudRate, 0) << "a malformed file must leave a local session";
      EXPECT_EQ(DoorSession.UserName.View(), "Earlier Caller");
      EXPECT_EQ(DoorSession.SecondsLeft, 77);
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_NE(notes[0].find("DORINFO1.DEF"), std::string::npos) << notes[0];
      EXPECT_NE(notes[0].find("malformed"), std::string::npos) << notes[0];
    } else {
      EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
      EXPECT_EQ(DoorSession.BaudRate, 2400);
      EXPECT_TRUE(notes.empty());
    }
  }
}

TEST_F(DropFileTest, ADropFileLinkedToAnEndlessDeviceEndsTheReading) {
  if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
  // The device delivers zero bytes without an end and without a line end, so only the limit on
  // line length can stop the reading. A missing limit would show as a test that does not finish.
  std::filesystem::create_symlink("/dev/zero", dir_.Path() / "DORINFO1.DEF");
  DoorSession.BaudRate = 0;
  ReadDropFile("");
  EXPECT_EQ(DoorSession.DoorError, DoorError::FileNotOpened);
  EXPECT_EQ(DoorSession.BaudRate, 0);
  EXPECT_EQ(sim_.process.TakeNotes().size(), 1u);
}

TEST_F(DropFileTest, DirectoryGoesDirectlyInFrontOfTheFileName) {
  dir_.Write("BBS/DORINFO1.DEF", Join(SampleLines(), "\r\n"));
  ReadDropFile("BBS");  // no separator added: looks for BBSDORINFO1.DEF
  EXPECT_EQ(DoorSession.DoorError, DoorError::FileNotOpened);
  ReadDropFile("BBS\\");
  // Only the name is checked, because the error code of the failed first call is still there after
  // a success.
  EXPECT_EQ(DoorSession.UserName.View(), "John Smith");
}

TEST_F(DropFileTest, ShareLoadedSetsRecordOpenModeFortyEight) {
  dir_.Write("DORINFO1.DEF", Join(SampleLines(), "\r\n"));
  ReadDropFile("");
  EXPECT_EQ(sim_.files.OpenMode(), 2);
  DoorSession.ShareLoaded = true;
  // The second reading also shows that the drop file itself still opens under the changed mode.
  ReadDropFile("");
  EXPECT_EQ(sim_.files.OpenMode(), 48);
  EXPECT_EQ(DoorSession.UserName.View(), "John Smith");
}

TEST_F(DropFileTest, ShareModeIsSetEvenWhenTheFileDoesNotOpen) {
  DoorSession.ShareLoaded = true;
  ReadDropFile("");
  EXPECT_EQ(DoorSession.DoorError, DoorError::FileNotOpened);
  EXPECT_EQ(sim_.files.OpenMode(), 48);  // the record files opened later use it all the same
}

TEST_F(DropFileTest, Door32SysFillsTheSessionAsDorinfoDoes) {
  struct Case {
    const char* what;
    std::string comm, rate, emulation, minutes;
    bool line_given;
    std::int32_t baud;
    GraphicsMode mode;
    std::int32_t seconds;
  };
  // Emulations 3 and 4 are turned into ANSI, but 7 is stored as it is. Minutes of -2 give -120
  // seconds.
  const Case kCases[] = {
      {"telnet, ANSI", "2", "38400", "1", "60", false, 38400, GraphicsMode::Ansi, 3600},
      {"plain ASCII", "2", "19200", "0", "1", false, 19200, GraphicsMode::Plain, 60},
      {"AVATAR", "1", "2400", "2", "10", false, 2400, GraphicsMode::Avatar, 600},
      {"RIP as ANSI", "2", "9600", "3", "10", false, 9600, GraphicsMode::Ansi, 600},
      {"MaxGraphics as ANSI", "2", "9600", "4", "10", false, 9600, GraphicsMode::Ansi, 600},
      {"other modes as read", "2", "9600", "7", "10", false, 9600, GraphicsMode{7}, 600},
      {"comm type 0 is local", "0", "38400", "1", "10", false, 0, GraphicsMode::Ansi, 600},
      {"rate 0 is local", "2", "0", "1", "10", false, 0, GraphicsMode::Ansi, 600},
      {"local, but a line is given", "0", "0", "1", "10", true, 38400, GraphicsMode::Ansi, 600},
      {"a line given keeps the rate", "0", "57600", "1", "10", true, 57600, GraphicsMode::Ansi, 600},
      {"minutes wrap as stored", "2", "1", "1", "-2", false, 1, GraphicsMode::Ansi, -120},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DoorSession = {};
    DoorSession.DoorError = DoorError::NotInThisMode;  // success leaves the code alone
    dir_.Write("node5/door32.sys", c.comm + "\n6\n" + c.rate + "\nTest BBS\n12\nJOHN SMITH\nJohnny\n30\n" +
                                       c.minutes + "\n" + c.emulation + "\n5\n");
    ReadChosen((dir_.Path() / "node5" / "door32.sys").string(), drop::Format::Door32, c.line_given);
    EXPECT_EQ(DoorSession.ComPort, 1);
    EXPECT_EQ(DoorSession.BaudRate, c.baud);
    EXPECT_EQ(DoorSession.UserName.View(), "John Smith");
    EXPECT_EQ(DoorSession.UserAlias.View(), "Johnny");
    EXPECT_EQ(DoorSession.GraphicsMode, c.mode);
    EXPECT_EQ(DoorSession.SecondsLeft, c.seconds);
    EXPECT_EQ(DoorSession.DoorError, DoorError::NotInThisMode);
  }
}

TEST_F(DropFileTest, ADoor32SysWithALineThatNeverEndsIsMalformedAndChangesNoField) {
  const std::string lines[] = {"2", "6", "38400", "Test BBS", "12", "JOHN SMITH", "Johnny", "30", "60", "1", "5"};
  for (const std::size_t overlong : {std::size_t{1}, std::size_t{9}}) {
    SCOPED_TRACE(overlong);
    DoorSession = {};
    DoorSession.UserName = "Earlier Caller";
    DoorSession.SecondsLeft = 77;
    std::string bytes;
    for (std::size_t number = 1; number <= std::size(lines); ++number) {
      bytes += number == overlong ? std::string(platform::kLongestLine + 1, '7') : lines[number - 1];
      bytes += "\r\n";
    }
    dir_.Write("DOOR32.SYS", bytes);
    // A line is given here, which for a readable file would set a rate. The rate must remain 0 all
    // the same.
    ReadChosen((dir_.Path() / "DOOR32.SYS").string(), drop::Format::Door32, true);
    EXPECT_EQ(DoorSession.DoorError, DoorError::FileNotOpened);
    EXPECT_EQ(DoorSession.BaudRate, 0);
    EXPECT_EQ(DoorSession.UserName.View(), "Earlier Caller");
    EXPECT_EQ(DoorSession.SecondsLeft, 77);
    const std::vector<std::string> notes = sim_.process.TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("malformed"), std::string::npos) << notes[0];
  }
}

TEST_F(DropFileTest, ChosenFilesThatDoNotOpenLeaveTheDefaults) {
  for (const auto format : {drop::Format::Door32, drop::Format::Dorinfo}) {
    SCOPED_TRACE(static_cast<int>(format));
    DoorSession = {};
    // The folder "gone" is not created, so the opening fails for both formats.
    const std::string path = (dir_.Path() / "gone" / "DOOR32.SYS").string();
    ReadChosen(path, format, false);
    EXPECT_EQ(DoorSession.DoorError, DoorError::FileNotOpened);
    EXPECT_EQ(DoorSession.BaudRate, 0);
    EXPECT_TRUE(DoorSession.UserName.Empty());
    // Start-up found it, so its loss is the sysop's news, in one line.
    const std::vector<std::string> notes = sim_.process.TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    // rfind with position 0 looks for a match at the very start only, so the note has to begin
    // with the full path.
    EXPECT_EQ(notes[0].rfind(path + ": the drop file cannot be read", 0), 0u) << notes[0];
  }
  // DORINFO1.DEF looked for by its DOS name and missing is no news: start-up has said so.
  DoorSession = {};
  ReadDropFile("");
  EXPECT_EQ(DoorSession.DoorError, DoorError::FileNotOpened);
  EXPECT_TRUE(sim_.process.TakeNotes().empty());
}

TEST_F(DropFileTest, ChosenDorinfoByAnyNameReadsAsDorinfo1) {
  // A host path longer than a text holds is not cut.
  const std::string node_directory = std::string(150, 'n') + "/" + std::string(150, 'd') + "/node2";
  dir_.Write(node_directory + "/dorinfo2.def", Join(SampleLines(), "\n"));
  ReadChosen((dir_.Path() / node_directory / "dorinfo2.def").string(), drop::Format::Dorinfo, false);
  EXPECT_EQ(DoorSession.ComPort, 2);
  EXPECT_EQ(DoorSession.BaudRate, 2400);
  EXPECT_EQ(DoorSession.UserName.View(), "John Smith");
  EXPECT_EQ(DoorSession.SecondsLeft, 3600);
}

// A reading that failed after the open is applied as the I/O error exit,
// naming the file as it was opened, with nothing of the file taken.
TEST_F(DropFileTest, AFailedReadingTakesTheIoErrorExitWhenApplied) {
  drop::DropFile file;
  file.format = drop::Format::Dorinfo;
  file.name = "C:\\RA\\DORINFO1.DEF";
  file.reading = drop::Reading::Failed;
  file.error = platform::DosError::ReadPastEnd;
  file.failed_place = "ReadLn(C:\\RA\\DORINFO1.DEF)";
  file.BaudRate = 2400;
  DoorSession.BaudRate = 0;
  std::string message;
  // In the tests, the end of the process arrives as an exception. The line after ApplyDropFile is
  // reached only if the call returns, which counts as a failure.
  try {
    ApplyDropFile(file);
    ADD_FAILURE() << "the process did not end";
  } catch (const platform::ProcessEnded& ended) {
    EXPECT_EQ(ended.exit_code, 100);
    message = ended.message;
  }
  // The text is made of the error number and failed_place, word for word and with a full stop
  // behind it.
  EXPECT_EQ(message, "Runtime error 100 at ReadLn(C:\\RA\\DORINFO1.DEF).");
  EXPECT_EQ(DoorSession.BaudRate, 0);
}

}  // namespace
}  // namespace kit
