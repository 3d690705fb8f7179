// Tests of display files.
#include "kit/display_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kit/door_session.h"
#include "platform/console.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

// Checks what a display file puts on the remote line and on the local console: which variant a
// name and graphics mode select, how its bytes are broken into pieces, and which trailing bytes
// are held back. Tests write files into dir_, call ShowDisplayFile, which searches by name, or
// ShowFile, which takes an exact name and kind, and then compare the pieces seen by the line hook,
// the bytes sent through the simulated FOSSIL, and the console cells. These records pile up from
// call to call, so loops over cases call Reset before each one. DoorSession is global, and Reset
// restores only its error code.
constexpr std::uint8_t kPlainKind = 0;
constexpr std::uint8_t kAnsiKind = 1;
constexpr std::uint8_t kAvatarKind = 2;

// "abc...xyzabc..." of the given length: every character's place is visible.
std::string Letters(std::size_t count) {
  std::string letters;
  // Offset 255 holds 'v', since 255 % 26 is 21. A piece that starts one character early or late
  // begins with 'u' or 'w' instead, so the comparison catches it.
  for (std::size_t i = 0; i < count; ++i) letters += static_cast<char>('a' + i % 26);
  return letters;
}

// `code` written over the line from a 1-based character position.
std::string With(std::string line, std::size_t position, std::string_view code) {
  // The same number of characters is removed as is put in, so the length stays as it was while the
  // code fits inside the line. Position 0 would wrap to a huge offset and make replace throw.
  line.replace(position - 1, code.size(), code);
  return line;
}

// The position is 1-based, while the piece starts in the tests are 0-based offsets: a code at
// position 230 has 229 letters before it and starts at offset 229.
std::string LettersWith(std::size_t count, std::size_t position, std::string_view code) {
  return With(Letters(count), position, code);
}

// A small deterministic generator, so a failing run can be repeated.
class Bytes {
 public:
  // The state steps modulo 2^32. The low eight bits of such a generator repeat after short cycles,
  // so they are dropped and the results lie between 0 and 2^24 - 1.
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }

 private:
  // The start value is fixed, so each new Bytes object repeats the same numbers.
  std::uint32_t state_ = 12345;
};

// A remote session; every piece the hook sees is kept.
class DisplayFileTest : public testing_support::KitTest {
 protected:
  // Reset comes last, so nothing that opening the session sent or drew is counted as output of the
  // file under test.
  DisplayFileTest() {
    OpenRemoteSession(GraphicsMode::Ansi);
    // The piece goes back unchanged, which lets Sent() be compared with the file's own bytes. A
    // test that installs another hook has to fill pieces_ itself.
    DoorSession.DisplayLineHook = [this](const Text& piece) {
      pieces_.push_back(piece.String());
      return piece;
    };
    Reset();
  }

  // Graphics mode, hook, SessionOpen and FossilActive are left alone, so a test that changes one
  // of them keeps the change across a Reset.
  void Reset() {
    console().SetAttribute(0x07);
    console().ClearWindow();
    sim_.fossil.ClearSent();
    pieces_.clear();
    DoorSession.DoorError = DoorError::Ok;
  }

  platform::Console& console() { return sim_.console; }
  const std::string& Sent() { return sim_.fossil.Sent(); }

  // Holds the text as it was handed to the hook, before any change the hook makes. A line end that
  // closes a piece is not part of it.
  std::vector<std::string> pieces_;
};

// Each case puts several variants side by side and finds out from the content which one was
// opened. Mode 3 differs from a failed search: nothing is shown, yet the error stays Ok.
TEST_F(DisplayFileTest, VariantSearchByMode) {
  struct Case {
    const char* what;
    GraphicsMode mode;
    std::vector<std::string> files;
    std::string shown;  // file whose bytes reach the remote; empty: none
    DoorError error;
  };
  const Case kCases[] = {
      {"ansi prefers ANS", GraphicsMode::Ansi,
       {"HELLO.ANS", "HELLO.ASC", "HELLO.MSG", "HELLO.AVT"}, "HELLO.ANS", DoorError::Ok},
      {"ansi falls back to ASC", GraphicsMode::Ansi,
       {"HELLO.ASC", "HELLO.MSG", "HELLO.AVT"}, "HELLO.ASC", DoorError::Ok},
      {"ansi falls back to MSG", GraphicsMode::Ansi, {"HELLO.MSG", "HELLO.AVT"}, "HELLO.MSG", DoorError::Ok},
      {"ansi never AVT", GraphicsMode::Ansi, {"HELLO.AVT", "HELLO.TXT"}, "", DoorError::FileNotOpened},
      {"plain never ANS", GraphicsMode::Plain, {"HELLO.ANS", "HELLO.MSG"}, "HELLO.MSG", DoorError::Ok},
      {"plain prefers ASC", GraphicsMode::Plain, {"HELLO.ASC", "HELLO.MSG"}, "HELLO.ASC", DoorError::Ok},
      {"plain, nothing", GraphicsMode::Plain, {"HELLO.ANS", "HELLO.AVT"}, "", DoorError::FileNotOpened},
      {"avatar prefers AVT", GraphicsMode::Avatar,
       {"HELLO.AVT", "HELLO.ANS", "HELLO.ASC"}, "HELLO.AVT", DoorError::Ok},
      {"avatar never ANS", GraphicsMode::Avatar, {"HELLO.ANS", "HELLO.MSG"}, "HELLO.MSG", DoorError::Ok},
      {"lower case on disk", GraphicsMode::Ansi, {"hello.ans", "HELLO.ASC"}, "hello.ans", DoorError::Ok},
      {"mode 3 shows nothing", GraphicsMode{3}, {"HELLO.ANS", "HELLO.ASC", "HELLO.MSG"}, "", DoorError::Ok},
  };
  int index = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case keeps the variants of earlier cases out of the search. Its name
    // has no dot, because the display name is cut at its first dot.
    const std::string folder = "case" + std::to_string(index++);
    for (const std::string& file : c.files) {
      // Each variant holds its own visible name after a code of its kind.
      const std::string upper_extension = std::filesystem::path(file).extension().string();
      std::string bytes = "ASC";
      if (upper_extension == ".ANS" || upper_extension == ".ans") bytes = "\033[1;33mANS";
      // The literal is split because 'A' is a hexadecimal digit and would otherwise be read as
      // part of \x0e.
      if (upper_extension == ".AVT") bytes = "\x16\x01\x0e" "AVT";
      if (upper_extension == ".MSG") bytes = "MSG";
      dir_.Write(folder + "/" + file, bytes);
    }
    Reset();
    DoorSession.GraphicsMode = c.mode;
    // The .TXT is dropped before the search. In the case "ansi never AVT" a HELLO.TXT does exist
    // and is still not opened.
    ShowDisplayFile(folder + "\\HELLO.TXT");
    EXPECT_EQ(DoorSession.DoorError, c.error);
    if (c.shown.empty()) {
      EXPECT_EQ(Sent(), "");
      EXPECT_TRUE(pieces_.empty());
      continue;
    }
    const std::string bytes = dir_.Read(folder + "/" + c.shown);
    EXPECT_EQ(Sent(), bytes);
    // Interpreted by the writer of its kind: only the name shows locally.
    EXPECT_EQ(std::string(console().RowText(1).substr(0, 4)), bytes.substr(bytes.size() - 3) + " ");
  }
}

// "DOORS.V2\HELLO" is cut to "DOORS", and the extension then gives DOORS.ASC. Both files exist, so
// the text sent tells which of the two was opened.
TEST_F(DisplayFileTest, NameIsCutAtItsFirstDotEvenInADirectory) {
  dir_.Write("DOORS.ASC", "cut at the directory");
  dir_.Write("DOORS.V2/HELLO.ASC", "the named file");
  DoorSession.GraphicsMode = GraphicsMode::Plain;
  ShowDisplayFile("DOORS.V2\\HELLO");
  EXPECT_EQ(Sent(), "cut at the directory");
}

// ANSI mode tries .ANS first. The directory HDR.ANS has to be passed over without an error so that
// the search can go on to HDR.ASC.
TEST_F(DisplayFileTest, DirectoryWithTheNameIsNoDisplayFile) {
  std::filesystem::create_directories(dir_.Path() / "HDR.ANS");
  dir_.Write("HDR.ASC", "plain");
  ShowDisplayFile("HDR");
  EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
  EXPECT_EQ(Sent(), "plain");
}

TEST_F(DisplayFileTest, NameWithoutRoomForTheExtensionIsNotCutToAnother) {
  // 252 characters and ".ANS" make 256, one more than 255, while 252 and ".AN" make exactly 255. A
  // silent cut would therefore find the file written here.
  const std::string long_name(252, 'A');
  dir_.Write(long_name + ".AN", "wrong file");  // what ".ANS" cut at 255 would name
  ShowDisplayFile(long_name);
  EXPECT_EQ(DoorSession.DoorError, DoorError::FileNotOpened);
  EXPECT_EQ(Sent(), "");
}

// Either order of CR and LF ends a line and goes out as CR LF, while a single CR or LF is ordinary
// data. Pairs are taken from the left: in "a\r\n\rb" the first two characters form the end and the
// second CR starts the next piece. An empty file still gives one empty piece.
TEST_F(DisplayFileTest, LineEnds) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> pieces;
    std::string remote;
  };
  const Case kCases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}, "one\r\ntwo\r\n"},
      {"LF CR", "one\n\rtwo\n\r", {"one", "two"}, "one\r\ntwo\r\n"},
      {"lone CR and LF stay inside", "one\rtwo\nthree", {"one\rtwo\nthree"}, "one\rtwo\nthree"},
      {"last line without end", "one\r\ntwo", {"one", "two"}, "one\r\ntwo"},
      {"empty lines", "\r\n\r\n", {"", ""}, "\r\n\r\n"},
      {"CR LF CR", "a\r\n\rb", {"a", "\rb"}, "a\r\n\rb"},
      {"empty file", "", {""}, ""},
      {"Ctrl-Z is data", "one\r\ntwo\x1a" "after\r\nmore", {"one", "two\x1a" "after", "more"},
       "one\r\ntwo\x1a" "after\r\nmore"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    dir_.Write("LINES.ASC", c.bytes);
    Reset();
    ShowFile("LINES.ASC", kPlainKind);
    EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
    EXPECT_EQ(pieces_, c.pieces);
    EXPECT_EQ(Sent(), c.remote);
  }
}

// The last line has no end of its own, so the cursor stays on row 3 behind "three".
TEST_F(DisplayFileTest, LineEndsShowOnTheConsole) {
  dir_.Write("LINES.ASC", "one\r\ntwo\n\rthree");
  console().PlaceCursor(1, 1);
  ShowFile("LINES.ASC", kPlainKind);
  EXPECT_EQ(std::string(console().RowText(1).substr(0, 4)), "one ");
  EXPECT_EQ(std::string(console().RowText(2).substr(0, 4)), "two ");
  EXPECT_EQ(std::string(console().RowText(3).substr(0, 6)), "three ");
  EXPECT_EQ(console().CursorRow(), 3);
}

// A piece holds at most 255 characters. If a code of the file's own kind starts in the tail, from
// position 200 on, the piece ends just before the first such code, so the code is not torn apart.
// The introducer must lie wholly inside the piece: ESC at 254 with "[" at 255 counts, ESC at 255
// does not.
TEST_F(DisplayFileTest, LongLinesAreCutBeforeACode) {
  struct Case {
    const char* what;
    std::uint8_t kind;
    std::string bytes;
    // For "two cuts" the second piece starts at offset 229, so the code at offset 449 is its 221st
    // character and again lies in the tail. The code that opens that piece lies before the tail
    // and causes no further cut.
    std::vector<std::size_t> starts;  // 0-based offset at which each piece starts
  };
  const std::string esc = "\033[1m";
  const std::string avatar_colour = "\x16\x01\x1e";
  const Case kCases[] = {
      {"ESC [ at 230", kAnsiKind, LettersWith(300, 230, esc), {0, 229}},
      {"no code in the tail", kAnsiKind, Letters(300), {0, 255}},
      {"ESC [ at 200, the tail's first", kAnsiKind, LettersWith(300, 200, esc), {0, 199}},
      {"ESC at 199, [ in the tail", kAnsiKind, LettersWith(300, 199, esc), {0, 255}},
      {"ESC [ at 254", kAnsiKind, LettersWith(300, 254, esc), {0, 253}},
      {"ESC at 255, [ beyond the piece", kAnsiKind, LettersWith(300, 255, esc), {0, 255}},
      {"first of two codes", kAnsiKind, With(LettersWith(300, 240, esc), 210, esc), {0, 209}},
      {"two cuts", kAnsiKind, With(LettersWith(600, 230, esc), 450, esc), {0, 229, 449}},
      {"plain kind is never cut", kPlainKind, LettersWith(300, 230, esc), {0, 255}},
      {"AVATAR code at 250", kAvatarKind, LettersWith(300, 250, avatar_colour), {0, 249}},
      {"AVATAR ^V 9 is no code", kAvatarKind, LettersWith(300, 250, "\x16\x09"), {0, 255}},
      {"ESC [ in an AVATAR file", kAvatarKind, LettersWith(300, 230, esc), {0, 255}},
      {"^V 1 in an ANSI file", kAnsiKind, LettersWith(300, 230, avatar_colour), {0, 255}},
      {"cut at the end of the file", kAnsiKind, LettersWith(255, 240, esc), {0, 239}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The mode has to suit the kind, or the comparison of Sent() with the file would not be about
    // the cutting alone.
    DoorSession.GraphicsMode = c.kind == kAvatarKind ? GraphicsMode::Avatar : GraphicsMode::Ansi;
    dir_.Write("LONG.ANS", c.bytes);
    Reset();
    ShowFile("LONG.ANS", c.kind);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.starts.size(); ++i) {
      // A piece runs to the start of the next one, and the last runs to the end of the file.
      // Starts {0, 229} over 300 bytes give pieces of 229 and 71 characters.
      const std::size_t end = i + 1 < c.starts.size() ? c.starts[i + 1] : c.bytes.size();
      expected.push_back(c.bytes.substr(c.starts[i], end - c.starts[i]));
    }
    EXPECT_EQ(pieces_, expected);
    // No line ends were added and no character is sent twice.
    EXPECT_EQ(Sent(), c.bytes);
  }
}

TEST_F(DisplayFileTest, LongLineThenItsLineEnd) {
  const std::string bytes = Letters(300) + "\r\nnext";
  dir_.Write("LONG.ANS", bytes);
  ShowFile("LONG.ANS", kAnsiKind);
  EXPECT_EQ(pieces_, (std::vector<std::string>{Letters(255), Letters(300).substr(255), "next"}));
  EXPECT_EQ(Sent(), bytes);
  // The cut pieces join on one console line; the line end follows the whole.
  EXPECT_EQ(console().CursorRow(), 5);
}

TEST_F(DisplayFileTest, AvatarCursorPlacementPairIsNoLineEnd) {
  // After ^V ^H come a row and a column, here 13 and 10, which are also the codes of CR and LF.
  // The literal is split so that 'c' and 'd' are not read as more digits of \x0a.
  const std::string bytes = "ab\x16\x08\x0d\x0a" "cd\r\nef";
  dir_.Write("PLACE.AVT", bytes);
  DoorSession.GraphicsMode = GraphicsMode::Avatar;
  console().PlaceCursor(1, 1);
  ShowFile("PLACE.AVT", kAvatarKind);
  EXPECT_EQ(pieces_, (std::vector<std::string>{"ab\x16\x08\r\ncd", "ef"}));
  EXPECT_EQ(Sent(), bytes);
  EXPECT_EQ(std::string(console().RowText(1).substr(0, 3)), "ab ");
  // CharAt takes the column first: 'c' stands at column 10 of row 13. The real line end after "cd"
  // then leads to row 14.
  EXPECT_EQ(console().CharAt(10, 13), 'c');
  EXPECT_EQ(console().CharAt(11, 13), 'd');
  EXPECT_EQ(std::string(console().RowText(14).substr(0, 3)), "ef ");

  // The same bytes in a plain file do end the line there.
  dir_.Write("PLACE.ASC", bytes);
  Reset();
  ShowFile("PLACE.ASC", kPlainKind);
  EXPECT_EQ(pieces_, (std::vector<std::string>{"ab\x16\x08", "cd", "ef"}));
}

TEST_F(DisplayFileTest, HookSeesEveryPieceAndItsResultIsWritten) {
  DoorSession.DisplayLineHook = [this](const Text& piece) {
    pieces_.push_back(piece.String());
    // The line end is written after the hook's result and not passed through it, so the closing
    // bracket comes before CR LF.
    return Text("<") + piece + ">";
  };
  dir_.Write("HOOK.ASC", "one\r\ntwo\r\n");
  ShowFile("HOOK.ASC", kPlainKind);
  EXPECT_EQ(pieces_, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(Sent(), "<one>\r\n<two>\r\n");

  dir_.Write("EMPTY.ASC", "");
  Reset();
  ShowFile("EMPTY.ASC", kPlainKind);
  EXPECT_EQ(pieces_, (std::vector<std::string>{""}));
  // An empty file is still one piece, so a hook that adds text puts it out even here.
  EXPECT_EQ(Sent(), "<>");
  EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
}

// The carrier is dropped from inside the hook, while "two" is on its way. That piece and its line
// end still go out, and the loss takes effect before "three" is handed to the hook.
TEST_F(DisplayFileTest, LostCarrierStopsAfterThePieceBeingWritten) {
  DoorSession.DisplayLineHook = [this](const Text& piece) {
    pieces_.push_back(piece.String());
    if (piece.View() == "two") DoorSession.FossilActive = false;
    return piece;
  };
  dir_.Write("STOP.ASC", "one\r\ntwo\r\nthree\r\nfour\r\n");
  ShowFile("STOP.ASC", kPlainKind);
  EXPECT_EQ(pieces_, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(Sent(), "one\r\ntwo\r\n");
}

// There is no Reset between the calls, so the two checks at the end cover all three refusals
// together.
TEST_F(DisplayFileTest, RefusalsWriteNothing) {
  dir_.Write("HELLO.ASC", "text");
  ShowFile("NONE.ASC", kPlainKind);
  EXPECT_EQ(DoorSession.DoorError, DoorError::FileNotOpened);

  DoorSession.SessionOpen = false;
  // HELLO.ASC exists, so the closed session is the only ground for refusing.
  ShowDisplayFile("HELLO");
  EXPECT_EQ(DoorSession.DoorError, DoorError::SessionNotOpen);
  ShowFile("HELLO.ASC", kPlainKind);
  EXPECT_EQ(DoorSession.DoorError, DoorError::SessionNotOpen);

  EXPECT_EQ(Sent(), "");
  EXPECT_TRUE(pieces_.empty());
}

TEST_F(DisplayFileTest, FileSharingSetsTheRecordOpenModeFirst) {
  // A missing file is used on purpose: the open mode must change even when nothing can be opened.
  ShowFile("NONE.ASC", kPlainKind);
  EXPECT_EQ(sim_.files.OpenMode(), 2);
  DoorSession.ShareLoaded = true;
  ShowFile("NONE.ASC", kPlainKind);  // set before the file is looked for
  EXPECT_EQ(sim_.files.OpenMode(), 48);
  dir_.Write("HELLO.ASC", "text");
  ShowFile("HELLO.ASC", kPlainKind);
  EXPECT_EQ(Sent(), "text");
}

TEST_F(DisplayFileTest, FileThatShrinksWhileShownEndsWithItsData) {
  std::string bytes;
  for (int line = 0; line < 400; ++line) bytes += Letters(98) + "\r\n";
  const std::filesystem::path path = dir_.Write("SHRINK.ASC", bytes);
  // The hook holds a reference to path, which is valid because path lives until the test ends.
  // Testing pieces_ before the push makes the file shrink just once, during the first piece.
  DoorSession.DisplayLineHook = [this, &path](const Text& piece) {
    if (pieces_.empty()) std::filesystem::resize_file(path, 0);
    pieces_.push_back(piece.String());
    return piece;
  };
  ShowFile("SHRINK.ASC", kPlainKind);
  EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
  // What was already buffered is shown; then the end of the data ends the file,
  // not its size taken before: no run of Ctrl-Z characters follows.
  EXPECT_LT(pieces_.size(), 100u);
  EXPECT_EQ(Sent().find('\x1a'), std::string::npos);
  // What was sent must be an exact beginning of the original file, of whatever length.
  EXPECT_EQ(bytes.compare(0, Sent().size(), Sent()), 0);
}

TEST_F(DisplayFileTest, LargeAnsiFileArrivesWhole) {
  Bytes random;
  std::string bytes;
  std::size_t lines = 0;
  while (bytes.size() < 3'000'000) {
    // Lengths run from 0 to 699, so there are empty lines, lines that fit one piece and lines that
    // need several. A code added last can carry a line slightly past its length.
    const std::size_t length = random.Next() % 700;
    std::string line;
    while (line.size() < length) {
      if (random.Next() % 40 == 0) {
        line += "\033[" + std::to_string(random.Next() % 48) + ";" + std::to_string(random.Next() % 48) + "m";
      } else {
        // Only characters from space to "~" are drawn, so CR, LF and 1Ah do not turn up inside a
        // line.
        line += static_cast<char>(' ' + random.Next() % 95);
      }
    }
    bytes += line + "\r\n";
    ++lines;
  }
  dir_.Write("BIG.ANS", bytes);
  ShowDisplayFile("BIG");
  EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
  // EXPECT_TRUE keeps a failure from printing two strings of three million bytes.
  EXPECT_TRUE(Sent() == bytes);
  // Every character of the lines reaches the hook once, in order. (A line end
  // may be split by a cut at 255 and then travels inside the pieces.)
  const auto without_line_ends = [](std::string_view text) {
    std::string kept;
    for (const char c : text) {
      if (c != '\r' && c != '\n') kept += c;
    }
    return kept;
  };
  std::string joined;
  for (const std::string& piece : pieces_) joined += piece;
  EXPECT_GE(pieces_.size(), lines);
  EXPECT_TRUE(without_line_ends(joined) == without_line_ends(bytes));
}

TEST_F(DisplayFileTest, SequenceThatNeverEndsIsShownLiterallyPieceByPiece) {
  std::string bytes = "\033[";
  for (int i = 0; i < 10'000; ++i) bytes += "1;";
  dir_.Write("ENDLESS.ANS", bytes);
  console().PlaceCursor(1, 1);
  ShowFile("ENDLESS.ANS", kAnsiKind);
  EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
  EXPECT_TRUE(Sent() == bytes);
  // No piece holds an ESC "[" in its tail, so each is cut at 255 and its
  // unfinished sequence is written out as characters.
  EXPECT_EQ(pieces_.size(), (bytes.size() + 254) / 255);
  // The attribute is still the one Reset set, so no part of the unfinished sequence acted as a
  // colour.
  EXPECT_EQ(console().Attribute(), 0x07);
}

TEST_F(DisplayFileTest, JunkBytesLoseNothing) {
  struct Case {
    const char* what;
    GraphicsMode mode;
    std::uint8_t kind;
  };
  const Case kCases[] = {
      {"ansi", GraphicsMode::Ansi, kAnsiKind},
      {"avatar", GraphicsMode::Avatar, kAvatarKind},
      {"plain", GraphicsMode::Ansi, kPlainKind},
  };
  Bytes random;
  std::string bytes;
  while (bytes.size() < 300'000) {
    const auto byte = static_cast<char>(random.Next() % 256);
    // The other 255 values all remain possible, including ESC, ^V, CR and LF in any arrangement.
    if (byte != '\x1a') bytes += byte;  // Ctrl-Z would end the text
  }
  dir_.Write("JUNK.BIN", bytes);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The same file is shown three times, so only the mode and the kind differ between cases.
    DoorSession.GraphicsMode = c.mode;
    Reset();
    ShowFile("JUNK.BIN", c.kind);
    EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
    // Each line-end pair the file held is replaced by CR LF: the sizes match.
    EXPECT_EQ(Sent().size(), bytes.size());
    std::size_t shown = 0;
    for (const std::string& piece : pieces_) shown += piece.size();
    // The hook can see fewer bytes than the file holds, because the line ends between pieces are
    // not handed to it.
    EXPECT_LE(shown, bytes.size());
  }
}

}  // namespace
}  // namespace kit

namespace kit {
namespace {

// A SAUCE record: its id, then fields up to the comment count at offset 104.
std::string SauceRecord(std::uint8_t comment_lines) {
  std::string record = "SAUCE00" + std::string(97, 'f');
  record += static_cast<char>(comment_lines);
  record += std::string(23, 'g');
  return record;
}

// The block takes 5 + 64 * lines bytes, 133 for two lines. Each line is filled with its own digit,
// which holds for up to ten lines.
std::string CommentBlock(int lines) {
  std::string block = "COMNT";
  for (int i = 0; i < lines; ++i) block += std::string(64, static_cast<char>('0' + i));
  return block;
}

// The byte 1Ah appears in three operand places, and each must act as a number. Taking one for an
// end mark would lose the rest of the file.
TEST_F(DisplayFileTest, AvatarOperandsOf26AreData) {
  DoorSession.GraphicsMode = GraphicsMode::Avatar;
  // Attribute 1Ah, a repeat count of 26, a cursor placement to column 26.
  const std::string bytes =
      "\x16\x01\x1a" "Hi" "\x19" "x" "\x1a" "\x16\x08\x05\x1a" "Z\r\n" "\x16\x01\x0f" "more\r\n";
  dir_.Write("HEAD.AVT", bytes);
  console().PlaceCursor(1, 1);
  ShowDisplayFile("HEAD");
  EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
  EXPECT_EQ(Sent(), bytes);
  // "Hi" and 26 repeats fill columns 1 to 28. The blank in column 29 shows that the repeat count
  // was exact.
  EXPECT_EQ(std::string(console().RowText(1).substr(0, 29)), "Hi" + std::string(26, 'x') + " ");
  EXPECT_EQ(console().AttributeAt(1, 1), 0x1a);
  EXPECT_EQ(console().AttributeAt(28, 1), 0x1a);
  EXPECT_EQ(console().CharAt(26, 5), 'Z');
  EXPECT_EQ(std::string(console().RowText(6).substr(0, 4)), "more");
  EXPECT_EQ(console().AttributeAt(1, 6), 0x0f);
}

TEST_F(DisplayFileTest, SauceRecordAtTheEndIsLeftOutOnBothSides) {
  const std::string art = "\x1b[1;33mTOP\r\nEND\r\n";
  const std::string long_art = art + std::string(70, 'a') + "\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string shown;
    int cursor_row;  // where the art leaves the cursor, column 1
  };
  // One comment line needs a block of 69 bytes. In "count without its block" the 69 bytes before
  // the record do not start with COMNT, so only the record and its Ctrl-Z are left out. A count of
  // 200 asks for 12,805 bytes from a file of 129. In "SAUCE00 inside the art" the last 128 bytes
  // are all 'a', so the whole file is shown.
  const Case kCases[] = {
      {"record", art + "\x1a" + SauceRecord(0), art, 3},
      {"comment block", art + "\x1a" + CommentBlock(2) + SauceRecord(2), art, 3},
      {"no Ctrl-Z before it", art + SauceRecord(0), art, 3},
      {"last line without its end", "\x1b[1;33mTOP\r\nEND\x1a" + SauceRecord(0), "\x1b[1;33mTOP\r\nEND", 2},
      {"count without its block", long_art + "\x1a" + SauceRecord(1), long_art, 4},
      {"count beyond the file", "\x1a" + SauceRecord(200), "", 1},
      {"SAUCE00 inside the art", "SAUCE00\r\n" + std::string(130, 'a'), "SAUCE00\r\n" + std::string(130, 'a'), 3},
      {"shorter than a record", art + "\x1aSAUCE00", art + "\x1aSAUCE00", 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    dir_.Write("ART.ANS", c.bytes);
    Reset();
    console().PlaceCursor(1, 1);
    ShowDisplayFile("ART");
    EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
    EXPECT_EQ(Sent(), c.shown);
    EXPECT_EQ(console().CursorRow(), c.cursor_row);
    // Nothing of the record reaches the screen.
    for (std::uint8_t row = 1; row <= 5; ++row) {
      // The 'f' is the record's filler. It keeps the last two cases, which rightly show SAUCE00 on
      // the screen, from matching.
      EXPECT_EQ(std::string(console().RowText(row)).find("SAUCE00f"), std::string::npos);
    }
  }
}

TEST_F(DisplayFileTest, AvatarFileThatShrinksWhileShownEndsAtItsRealEnd) {
  DoorSession.GraphicsMode = GraphicsMode::Avatar;
  std::string bytes;
  while (bytes.size() < 40'000) bytes += "\x16\x01\x1a" "ab" "\x19" "c" "\x1a" "de\x1a" "f\r\n";
  const std::filesystem::path path = dir_.Write("SHRINK.AVT", bytes);
  // A line has 14 bytes, and 20,003 is 1428 lines and 11 bytes. The file then ends just after the
  // 1Ah that stands as plain data, so that last byte must be sent as well.
  constexpr std::size_t kShrunk = 20'003;  // inside a line, past the first buffer
  DoorSession.DisplayLineHook = [this, &path](const Text& piece) {
    if (pieces_.empty()) std::filesystem::resize_file(path, kShrunk);
    pieces_.push_back(piece.String());
    return piece;
  };
  ShowFile("SHRINK.AVT", kAvatarKind);
  EXPECT_EQ(DoorSession.DoorError, DoorError::Ok);
  EXPECT_TRUE(Sent() == bytes.substr(0, kShrunk)) << Sent().size();
}

}  // namespace
}  // namespace kit
