// Tests of the terminal key parser.
#include "platform/host/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::host {
namespace {

// Builds the two-byte form of a key without a character: a NUL, then the scan code, so Scan(72) is
// 0x00 0x48. The NUL has to come from the count constructor, because a string made from the
// literal "\0" would be empty.
std::string Scan(std::uint8_t code) { return std::string(1, '\0') + static_cast<char>(code); }

// Each call uses a fresh parser and never calls Timeout, so bytes still held back at the end of
// the input are missing from the result.
std::string Decode(std::string_view bytes) {
  TerminalKeys keys;
  keys.Feed(bytes);
  return keys.TakeAll();
}

TEST(TerminalKeysTest, KeySequencesBecomeScanCodes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string keys;
  };
  // An empty result means that the whole sequence is swallowed: none of its bytes may leak out as
  // typed characters. Modifiers are dropped, so "1;5A" gives the same key as a plain "A". The
  // ctrl-@ row needs the count constructor, since a literal would end at its NUL.
  const Case kCases[] = {
      {"up", "\033[A", Scan(72)},
      {"down", "\033[B", Scan(80)},
      {"right", "\033[C", Scan(77)},
      {"left", "\033[D", Scan(75)},
      {"up, application mode", "\033OA", Scan(72)},
      {"home", "\033[H", Scan(71)},
      {"end", "\033[F", Scan(79)},
      {"home, application mode", "\033OH", Scan(71)},
      {"home, vt", "\033[1~", Scan(71)},
      {"end, vt", "\033[4~", Scan(79)},
      {"home, rxvt", "\033[7~", Scan(71)},
      {"end, rxvt", "\033[8~", Scan(79)},
      {"insert", "\033[2~", Scan(82)},
      {"delete", "\033[3~", Scan(83)},
      {"page up", "\033[5~", Scan(73)},
      {"page down", "\033[6~", Scan(81)},
      {"F1", "\033OP", Scan(59)},
      {"F4", "\033OS", Scan(62)},
      {"F1, vt", "\033[11~", Scan(59)},
      {"F5", "\033[15~", Scan(63)},
      {"F6", "\033[17~", Scan(64)},
      {"F10", "\033[21~", Scan(68)},
      {"F11", "\033[23~", Scan(133)},
      {"F12", "\033[24~", Scan(134)},
      {"F1, Linux console", "\033[[A", Scan(59)},
      {"F5, Linux console", "\033[[E", Scan(63)},
      {"ctrl-up reads as up", "\033[1;5A", Scan(72)},
      {"shift-F3 reads as F3", "\033[1;2R", Scan(61)},
      {"ctrl-delete reads as delete", "\033[3;5~", Scan(83)},
      {"shift-tab", "\033[Z", Scan(15)},
      {"keypad enter", "\033OM", "\r"},
      {"unknown number", "\033[99~", ""},
      {"unknown final", "\033[5q", ""},
      {"mouse report", "\033[<0;10;5M", ""},
      {"bracketed paste marker", "\033[200~", ""},
      {"backspace as DEL", "\x7f", "\b"},
      {"ctrl-@ is a key without a character", std::string(1, '\0'), Scan(3)},
      {"ctrl-c is key 3", "\x03", "\x03"},
      {"enter", "\r", "\r"},
      {"alt-x is ESC then x", "\033x", "\033x"},
      {"keys around a sequence", "a\033[Bb", "a" + Scan(80) + "b"},
      {"two escapes: the first is a key", "\033\033[A", "\033" + Scan(72)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.bytes), c.keys);
  }
}

TEST(TerminalKeysTest, LoneEscapeIsAKeyOnlyAfterTimeout) {
  TerminalKeys keys;
  keys.Feed(27);
  // ESC alone may still be the start of a sequence, so it is held back and reported by Pending
  // instead of HasKey.
  EXPECT_FALSE(keys.HasKey());
  EXPECT_TRUE(keys.Pending());
  keys.Timeout();
  EXPECT_EQ(keys.TakeAll(), "\033");
  EXPECT_FALSE(keys.Pending());
  keys.Feed('x');
  EXPECT_EQ(keys.TakeAll(), "x");  // the decoder is back on plain keys
}

TEST(TerminalKeysTest, TimeoutSettlesEveryUnfinishedSequence) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string keys;
  };
  // ESC with "[" or "O" can be an Alt key, so both bytes come out as keys. Once a parameter or a
  // UTF-8 lead byte has arrived, the rest can only be a broken sequence, and it is dropped.
  const Case kCases[] = {
      {"alt-[ typed", "\033[", "\033["},
      {"alt-O typed", "\033O", "\033O"},
      {"broken-off CSI", "\033[1;5", ""},
      {"broken-off UTF-8", "\xe2\x94", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TerminalKeys keys;
    keys.Feed(c.bytes);
    EXPECT_TRUE(keys.Pending());
    keys.Timeout();
    // Checked before TakeAll, so it is Timeout itself that must settle the state, not the reading
    // of the keys.
    EXPECT_FALSE(keys.Pending());
    EXPECT_EQ(keys.TakeAll(), c.keys);
  }
}

TEST(TerminalKeysTest, SequenceSplitAcrossFeedsDecodesAsOne) {
  TerminalKeys keys;
  keys.Feed("\033");
  keys.Feed("[");
  keys.Feed("2");
  // The state must survive between calls: "2" is held as the first digit of 24, which "4~"
  // completes to F12. A parser that started anew with each Feed would deliver the "2" as a typed
  // character.
  EXPECT_FALSE(keys.HasKey());
  keys.Feed("4~");
  EXPECT_EQ(keys.TakeAll(), Scan(134));
  keys.Feed("\xe2");
  keys.Feed("\x96");
  EXPECT_FALSE(keys.HasKey());
  keys.Feed("\x91");
  EXPECT_EQ(keys.TakeAll(), "\xb0");  // U+2591 light shade
}

TEST(TerminalKeysTest, Utf8BecomesCp437OrNothing) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string keys;
  };
  // The malformed rows would give a value if only their bits were joined: C0 AF makes 0x2F, a
  // slash, and ED A0 80 makes the surrogate D800. In the last rows the byte that breaks off a
  // character is read again as a fresh start. Literals such as "\x80" "a" are split because a hex
  // escape would take the "a" as a further digit.
  const Case kCases[] = {
      {"e acute", "\xc3\xa9", "\x82"},
      {"u umlaut", "\xc3\xbc", "\x81"},
      {"box line", "\xe2\x94\x80", "\xc4"},
      {"pound sign", "\xc2\xa3", "\x9c"},
      {"no-break space", "\xc2\xa0", "\xff"},
      {"euro sign: not in CP437", "\xe2\x82\xac", ""},
      {"emoji: not in CP437", "\xf0\x9f\x98\x80", ""},
      {"smiley glyph is no Ctrl-A", "\xe2\x98\xba", ""},
      {"C1 control", "\xc2\x85", ""},
      {"overlong slash", "\xc0\xaf", ""},
      {"overlong three-byte", "\xe0\x80\xaf", ""},
      {"surrogate", "\xed\xa0\x80", ""},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", ""},
      {"stray continuation", "\x80" "a", "a"},
      {"invalid lead", "\xff" "a", "a"},
      {"cut short by ASCII", "\xc3" "a", "a"},
      {"cut short by ESC", "\xc3\033[A", Scan(72)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.bytes), c.keys);
  }
}

TEST(TerminalKeysTest, JunkNeverHoldsTheDecoder) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case kCases[] = {
      {"endless parameters", "\033[" + std::string(500, '1')},
      {"endless intermediates", "\033[" + std::string(500, ' ')},
      {"endless SS3 modifier", "\033O" + std::string(500, '2')},
      {"control inside CSI", "\033[1\x01"},
      {"non-ASCII inside CSI", "\033[1\xc3\xa9"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TerminalKeys keys;
    keys.Feed(c.bytes);
    // The junk itself may yield keys or none; the result is thrown away so that only what follows
    // is compared.
    keys.TakeAll();
    // Whatever came before, a key sent now arrives (at most after the timeout).
    keys.Feed("\033[A");
    // A plain letter shows that the decoder has left the sequence: one still inside it would
    // swallow the "z" or take it as a final byte.
    keys.Feed("z");
    EXPECT_EQ(keys.TakeAll(), Scan(72) + "z");
    EXPECT_FALSE(keys.Pending());
  }
}

TEST(TerminalKeysTest, ControlBreakingOffASequenceIsStillAKey) {
  // The control byte ends the sequence and is then handled as a key, while the "[1" before it is
  // lost. In the second check ESC and "O" vanish as well, although a timeout at that point would
  // have delivered both.
  EXPECT_EQ(Decode("\033[1\x03"), "\x03");
  EXPECT_EQ(Decode("\033O\r"), "\r");
}

}  // namespace
}  // namespace platform::host
