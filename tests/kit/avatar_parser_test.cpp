// The AVATAR parser alone: byte scripts against the calls it makes on a recording executor.
#include "kit/avatar_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kit {
namespace {

// Writes each call as a word; printed bytes run together into one "print:" word.
class RecordingAvatarExecutor : public AvatarExecutor {
 public:
  // One string for the whole run, with " | " between calls, so a single comparison covers the
  // calls, their operands and their order.
  std::string log;

  // Word clears printing_, so the flag is set after the call; set before, each byte would get a
  // "print:" of its own.
  void Print(char byte) override {
    if (!printing_) Word("print:");
    log += byte;
    printing_ = true;
  }
  void ClearScreen() override { Word("clear"); }
  void SetAttribute(std::uint8_t attribute) override { Word("attribute:" + std::to_string(attribute)); }
  void Blink() override { Word("blink"); }
  void CursorUp() override { Word("up"); }
  void CursorDown() override { Word("down"); }
  void CursorLeft() override { Word("left"); }
  void CursorRight() override { Word("right"); }
  void ClearToEndOfLine() override { Word("clear-line"); }
  void PlaceCursor(std::uint8_t column, std::uint8_t row) override {
    Word("place:" + std::to_string(column) + "," + std::to_string(row));
  }
  // The character is logged as a number so that control bytes stay readable. The cast matters
  // where char is signed: 0xC4 would otherwise come out as -60 and not 196.
  void Repeat(char character, std::uint8_t count) override {
    Word("repeat:" + std::to_string(static_cast<std::uint8_t>(character)) + "x" + std::to_string(count));
  }

 private:
  void Word(const std::string& word) {
    if (!log.empty()) log += " | ";
    log += word;
    printing_ = false;
  }
  bool printing_ = false;
};

// Finish runs before the log is read, so a code left incomplete at the end of a script adds no
// word.
std::string Parse(std::string_view bytes) {
  RecordingAvatarExecutor executor;
  AvatarParser parser(executor);
  for (const char byte : bytes) parser.Feed(byte);
  parser.Finish();
  return executor.log;
}

TEST(AvatarParserTest, Codes) {
  struct Script {
    const char* what;
    std::string bytes;
    std::string calls;
  };
  // Rows with a zero byte pass their length, since a literal would otherwise end at the first
  // zero: "print:" and two bytes make 8. Some literals are split because a hex escape would take
  // in a following hex digit, as in \x16 before A. Cursor placement sends the row first, so 05 0A
  // becomes place:10,5. In "lead-in twice" the second 0x16 is used up as the unknown code, so the
  // 0x01 after it is plain text.
  const Script kScripts[] = {
      {"plain text, controls included", "ab\r\n\x1b[2J", "print:ab\r\n\x1b[2J"},
      {"form feed", "\x0c" "ok", "clear | print:ok"},
      {"attribute", "\x16\x01\x1e", "attribute:30"},
      {"attribute with blink", "\x16\x01\x9e", "attribute:158"},
      {"blink", "\x16\x02", "blink"},
      {"moves", "\x16\x03\x16\x04\x16\x05\x16\x06", "up | down | left | right"},
      {"clear to end of line", "\x16\x07", "clear-line"},
      {"place, row first on the line", "\x16\x08\x05\x0a", "place:10,5"},
      {"place with zeros", std::string("\x16\x08\x00\x00", 4), "place:0,0"},
      {"repeat", "\x19-\x03", "repeat:45x3"},
      {"repeat 196 eighty times", "\x19\xc4\x50", "repeat:196x80"},
      {"repeat none", std::string("\x19-\x00", 3), "repeat:45x0"},
      {"repeat 255", "\x19-\xff", "repeat:45x255"},
      // Operand bytes are never codes themselves.
      {"attribute 22", "\x16\x01\x16" "x", "attribute:22 | print:x"},
      {"place on FF and ^Y", "\x16\x08\x0c\x19", "place:25,12"},
      {"repeat of the lead-in", "\x19\x16\x02", "repeat:22x2"},
      {"repeat of FF", "\x19\x0c\x02", "repeat:12x2"},
      // A ^V code outside 1-8 is printed as its two bytes.
      {"other code", "\x16" "A", "print:\x16" "A"},
      {"code 0", std::string("\x16\x00", 2), std::string("print:\x16\x00", 8)},
      {"code 9", "\x16\x09", "print:\x16\x09"},
      {"lead-in twice", "\x16\x16\x01", "print:\x16\x16\x01"},
      {"text between codes", "a\x16\x01\x1e" "b\x0c" "c", "print:a | attribute:30 | print:b | clear | print:c"},
  };
  for (const Script& script : kScripts) {
    SCOPED_TRACE(script.what);
    EXPECT_EQ(Parse(script.bytes), script.calls);
  }
}

TEST(AvatarParserTest, ACodeCutByFinishIsDroppedAndTheNextTextStartsAfresh) {
  // The cuts stop after each byte at which a code can still be waiting for more.
  for (const std::string_view cut : {"\x16", "\x16\x01", "\x16\x08", "\x16\x08\x05", "\x19", "\x19-"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(cut)));
    RecordingAvatarExecutor executor;
    AvatarParser parser(executor);
    for (const char byte : cut) parser.Feed(byte);
    parser.Finish();
    EXPECT_EQ(executor.log, "");
    // These bytes would finish a code if any state survived: after a lone 0x16 they would give
    // attribute:5, and after a lone 0x19 repeat:1x5. Printing them as text shows that the parser
    // was reset.
    for (const char byte : std::string_view("\x01\x05ok")) parser.Feed(byte);
    EXPECT_EQ(executor.log, "print:\x01\x05ok");
  }
}

TEST(AvatarParserTest, ACodeWaitsAcrossFeeds) {
  RecordingAvatarExecutor executor;
  AvatarParser parser(executor);
  for (const char byte : std::string_view("x\x16\x08\x05")) parser.Feed(byte);
  EXPECT_EQ(executor.log, "print:x");
  // This is the missing column: row 5 was held from the earlier feed, and the call is made on this
  // very byte, without Finish.
  parser.Feed('\x0a');
  parser.Feed('\x19');
  parser.Feed('*');
  // The repeat has its character but no count yet, so nothing new is logged.
  EXPECT_EQ(executor.log, "print:x | place:10,5");
  parser.Feed('\x04');
  EXPECT_EQ(executor.log, "print:x | place:10,5 | repeat:42x4");
}

}  // namespace
}  // namespace kit
