// The ANSI parser alone: byte scripts against the calls it makes on a recording executor.
#include "kit/ansi_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kit {
namespace {

// Writes each call as a word; printed bytes run together into one "print:" word.
class RecordingAnsiExecutor : public AnsiExecutor {
 public:
  // Holds the calls in order, parted by " | ". Comparing this one string checks the calls, their
  // arguments and their order together.
  std::string log;

  // The prefix is written at the first byte of a run only, so a and b give "print:ab". Word clears
  // printing_, which is why the flag is set after it and not before.
  void Print(char byte) override {
    if (!printing_) Word("print:");
    log += byte;
    printing_ = true;
  }
  void CursorUp(std::uint8_t count) override { Word("up:" + std::to_string(count)); }
  void CursorDown(std::uint8_t count) override { Word("down:" + std::to_string(count)); }
  void CursorForward(std::uint8_t count) override { Word("forward:" + std::to_string(count)); }
  void CursorBack(std::uint8_t count) override { Word("back:" + std::to_string(count)); }
  void CursorPosition(std::uint8_t column, std::uint8_t row) override {
    Word("position:" + std::to_string(column) + "," + std::to_string(row));
  }
  void EraseDisplay() override { Word("erase-display"); }
  void EraseLine() override { Word("erase-line"); }
  // Values are joined by commas in the order received, so 1, 33, 44 becomes "sgr:1,33,44". An
  // empty span would leave a bare "sgr:", which differs from the "sgr:0" expected for a sequence
  // without parameters.
  void SelectGraphicRendition(std::span<const std::uint8_t> values) override {
    std::string word = "sgr:";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) word += ",";
      word += std::to_string(values[i]);
    }
    Word(word);
  }
  void SaveCursor() override { Word("save"); }
  void RestoreCursor() override { Word("restore"); }

 private:
  // Ends a run of printed bytes: the next Print after any other call has to open a new "print:"
  // word.
  void Word(const std::string& word) {
    if (!log.empty()) log += " | ";
    log += word;
    printing_ = false;
  }
  bool printing_ = false;
};

// Builds a new parser for each script, so no held bytes pass from one script to the next. Finish
// comes before the log is read, because an unfinished sequence shows up there only once it is
// flushed.
std::string Parse(std::string_view bytes, bool finish = true) {
  RecordingAnsiExecutor executor;
  AnsiParser parser(executor);
  for (const char byte : bytes) parser.Feed(byte);
  if (finish) parser.Finish();
  return executor.log;
}

struct Script {
  const char* what;
  std::string bytes;
  std::string calls;
};

void ExpectScripts(std::span<const Script> scripts) {
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.what);
    EXPECT_EQ(Parse(script.bytes), script.calls);
  }
}

TEST(AnsiParserTest, Sequences) {
  // Numbers are cut to 8 bits after the check for zero: 0 becomes one step, but 256 becomes 0 and
  // stays 0, 257 becomes 1 and -1 becomes 255. Text that is no number counts as missing, so "3;4"
  // moves one step. A position names the row first while the executor takes the column first, so
  // 5;10 arrives as 10,5. What follows the first semicolon is read as one column number, so "10;3"
  // falls back to 1.
  const Script kScripts[] = {
      {"plain text, controls included", "ab\r\n\a\x0c", "print:ab\r\n\a\x0c"},
      {"up, empty count", "\033[A", "up:1"},
      {"up, zero count", "\033[0A", "up:1"},
      {"down", "\033[12B", "down:12"},
      {"forward", "\033[5C", "forward:5"},
      {"back", "\033[5D", "back:5"},
      {"count 256 moves nothing", "\033[256A", "up:0"},
      {"count 257", "\033[257B", "down:1"},
      {"two counts are no number", "\033[3;4C", "forward:1"},
      {"signed count", "\033[-1D", "back:255"},
      {"position, empty", "\033[H", "position:1,1"},
      {"position, both empty", "\033[;H", "position:1,1"},
      {"position, row only", "\033[5H", "position:1,5"},
      {"position, row and column", "\033[5;10H", "position:10,5"},
      {"position with f", "\033[5;10f", "position:10,5"},
      {"position, column only", "\033[;10H", "position:10,1"},
      {"position, zeros", "\033[0;0f", "position:1,1"},
      {"position, third part spoils the column", "\033[5;10;3H", "position:1,5"},
      {"position, multiples of 256", "\033[256;512H", "position:0,0"},
      {"position, past 256", "\033[257;300H", "position:44,1"},
      {"erase display, any parameter", "\033[J\033[2J\033[1J", "erase-display | erase-display | erase-display"},
      {"erase line", "\033[K\033[2K", "erase-line | erase-line"},
      {"sgr, empty", "\033[m", "sgr:0"},
      {"sgr, several", "\033[1;33;44m", "sgr:1,33,44"},
      {"sgr, empty parts", "\033[;5;m", "sgr:0,5,0"},
      {"sgr, modulo 256", "\033[300;-1m", "sgr:44,255"},
      {"sgr, not numbers", "\033[1x;?2m", "sgr:0,0"},
      {"save and restore", "\033[s\033[u", "save | restore"},
      {"text between codes", "a\033[1mb\033[0mc", "print:a | sgr:1 | print:b | sgr:0 | print:c"},
  };
  ExpectScripts(kScripts);
}

TEST(AnsiParserTest, BytesThatDoNotMakeACode) {
  // Once ESC [ is seen, bytes are collected until a final comes, even another ESC or a line end,
  // and they spoil the number. In "5a ESC [ 5 A" the parameter is everything before the A, so the
  // count falls back to 1. Outside a sequence, an ESC is held for one byte: if [ does not follow,
  // it is printed, and a second ESC takes its place.
  const Script kScripts[] = {
      // Only the eleven finals end a sequence: ?7h is collected and the H of
      // Hello places the cursor.
      {"other final runs on", "ab\033[?7hHello", "print:ab | position:1,1 | print:ello"},
      {"lowercase is not a final", "\033[5a\033[5A", "up:1"},
      {"ESC not followed by [", "a\033(b", "print:a\x1b(b"},
      {"ESC ESC [", "a\033\033[3C", "print:a\x1b | forward:3"},
      {"ESC collected inside", "a\033[2\033[Cb", "print:a | forward:1 | print:b"},
      {"line end collected inside", "\033[1\r\nm", "sgr:0"},
      {"final with nothing after", "\033[0m", "sgr:0"},
  };
  ExpectScripts(kScripts);
}

TEST(AnsiParserTest, FinishPrintsWhatWasHeldBack) {
  // Held bytes come out in their original order with ESC and [ in front, so text that merely
  // looked like a code is not lost. Codes completed earlier have run already and are not printed
  // again.
  const Script kScripts[] = {
      {"unfinished sequence", "ab\033[1;3", "print:ab\x1b[1;3"},
      {"ESC [ alone", "ab\033[", "print:ab\x1b["},
      {"lone ESC", "ab\033", "print:ab\x1b"},
      {"unfinished after a code", "\033[s\033[?7", "save | print:\x1b[?7"},
      {"nothing held", "ab", "print:ab"},
  };
  ExpectScripts(kScripts);
}

TEST(AnsiParserTest, ASequenceWaitsAcrossFeedsUntilFinish) {
  RecordingAnsiExecutor executor;
  AnsiParser parser(executor);
  for (const char byte : std::string_view("x\033[1;3")) parser.Feed(byte);
  // Nothing of the open sequence may reach the executor yet. The 3 held here joins the 3 of the
  // next feed to make 33.
  EXPECT_EQ(executor.log, "print:x");
  for (const char byte : std::string_view("3m")) parser.Feed(byte);
  EXPECT_EQ(executor.log, "print:x | sgr:1,33");

  // Finish in the middle: the held bytes are printed and the rest starts afresh.
  for (const char byte : std::string_view("\033[5")) parser.Feed(byte);
  parser.Finish();
  // The A is plain text now; had the sequence survived Finish, it would have moved the cursor up
  // 5. It joins the flushed bytes in one word because no other call comes between.
  for (const char byte : std::string_view("A\033")) parser.Feed(byte);
  parser.Finish();
  parser.Finish();  // a second Finish has nothing left to print
  EXPECT_EQ(executor.log, "print:x | sgr:1,33 | print:\x1b[5A\x1b");
}

// Very long parameters must neither overrun the buffer nor leave the parser stuck. Finals are
// still recognised when the buffer is full, so the code ends and the text after it prints
// normally.
TEST(AnsiParserTest, HostileInputStaysBounded) {
  const std::string digits(10'000, '9');
  const std::string semicolons(1'000, ';');
  const std::string held(255, '1');

  // A count past 32 bits is no number: one step.
  EXPECT_EQ(Parse("\033[" + digits + "A"), "up:1");
  EXPECT_EQ(Parse("\033[4294967297;4294967297H"), "position:1,1");
  // Past 255 parameter bytes the rest are dropped, so at most 256 values come.
  std::string zeros = "sgr:0";
  // The 255 semicolons kept part 256 empty values, each read as 0: the first is in the string
  // already and the loop adds the other 255.
  for (int i = 0; i < 255; ++i) zeros += ",0";
  EXPECT_EQ(Parse("\033[" + semicolons + "m"), zeros);
  // x is no final, so the sequence stays open until Finish. It prints ESC, [ and the 255 digits
  // kept; the other 745 digits and the x are gone.
  EXPECT_EQ(Parse("\033[" + std::string(1'000, '1') + "x"), "print:\x1b[" + held);
  // The parser is whole again after each of them.
  EXPECT_EQ(Parse("\033[" + digits + "m" + "\033[" + semicolons + "Hok"), "sgr:0 | position:1,1 | print:ok");
}

}  // namespace
}  // namespace kit
