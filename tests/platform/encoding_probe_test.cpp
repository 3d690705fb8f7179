// Tests of the UTF-8 question to a telnet caller's terminal, bytes in and out.
#include "platform/host/encoding_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::host {
namespace {

using Finding = EncodingProbe::Finding;

constexpr char kKitRequest[] = "\x1b[6n\b\b\b\b";
constexpr char kProbe[] = "\x1b[6n\r\xC3\xA9\x1b[6n";

// The kit's request and its answer, as on a line: the probe is then due.
std::string AskedAndAnswered(EncodingProbe& probe, const std::string& answer = "\x1b[5;10R") {
  probe.Outgoing(kKitRequest);
  std::string data;
  probe.Incoming(answer, data);
  return data;
}

TEST(EncodingProbeTest, TheColumnTheCharacterMovedTellsTheEncoding) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;  // what the caller sends after the probe
    bool answered;
    Finding finding;
    std::string kit_data;  // what reaches the kit of it
    std::string erase;
  };
  const Case kCases[] = {
      {"utf-8: one column", {"\x1b[5;6R\x1b[5;2R"}, true, Finding::Utf8, "", "\r  \x1b[5;6H"},
      {"cp437: two columns", {"\x1b[5;6R\x1b[5;3R"}, true, Finding::Cp437, "", "\r  \x1b[5;6H"},
      {"no answer", {}, false, Finding::Cp437, "", "\r  \r"},
      {"one answer only", {"\x1b[7;1R"}, false, Finding::Cp437, "", "\r  \x1b[7;1H"},
      {"byte by byte, keys between",
       {"x", "\x1b", "[", "5", ";", "6", "R", "y", "\x1b[5;", "2R"},
       true, Finding::Utf8, "xy", "\r  \x1b[5;6H"},
      {"a cursor key is no answer", {"\x1b[A", "\x1b[5;6R", "\x1b\x1b[5;2R"}, true, Finding::Utf8, "\x1b[A\x1b",
       "\r  \x1b[5;6H"},
      {"an odd column is code page 437", {"\x1b[5;6R\x1b[5;4R"}, true, Finding::Cp437, "", "\r  \x1b[5;6H"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EncodingProbe probe;
    EXPECT_EQ(AskedAndAnswered(probe), "\x1b[5;10R") << "the kit's answer passes";
    ASSERT_TRUE(probe.ProbeDue());
    EXPECT_EQ(probe.TakeProbe(), kProbe);
    EXPECT_FALSE(probe.ProbeDue()) << "once";
    std::string data;
    for (const std::string& chunk : c.chunks) probe.Incoming(chunk, data);
    EXPECT_EQ(probe.Answered(), c.answered);
    std::string erase;
    EXPECT_EQ(probe.Finish(data, erase), c.finding);
    EXPECT_EQ(data, c.kit_data);
    EXPECT_EQ(erase, c.erase);
  }
}

TEST(EncodingProbeTest, NoProbeWithoutTheKitsRequestAndItsTimelyAnswer) {
  struct Case {
    const char* what;
    std::vector<std::string> outgoing;
    std::string incoming;
  };
  const Case kCases[] = {
      {"no request yet", {"\x1b[2J"}, "\x1b[1;1R"},
      {"the kit stopped waiting", {kKitRequest, "\x0c"}, "\x1b[1;1R"},
      {"no answer", {kKitRequest}, "abc"},
      {"an answer cut short", {kKitRequest}, "\x1b[1;"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EncodingProbe probe;
    for (const std::string& bytes : c.outgoing) probe.Outgoing(bytes);
    std::string data;
    probe.Incoming(c.incoming, data);
    EXPECT_FALSE(probe.ProbeDue());
    EXPECT_EQ(data, c.incoming) << "everything is the kit's";
  }
}

TEST(EncodingProbeTest, TheRequestIsFoundAcrossWritesAndAnswerAcrossReads) {
  EncodingProbe probe;
  for (const char* piece : {"\x1b[0m\x1b", "[", "6", "n\b\b", "\b\b"}) probe.Outgoing(piece);
  std::string data;
  probe.Incoming("\x1b[12;", data);
  EXPECT_FALSE(probe.ProbeDue());
  probe.ReleaseHeld(data);  // as the line does at the end of every read
  probe.Incoming("40R", data);
  EXPECT_TRUE(probe.ProbeDue());
  EXPECT_EQ(data, "\x1b[12;40R");
}

TEST(EncodingProbeTest, ARunOfDigitsIsNotHeldBackForEver) {
  EncodingProbe probe;
  AskedAndAnswered(probe);
  probe.TakeProbe();
  std::string data;
  const std::string endless = "\x1b[" + std::string(10'000, '1');
  probe.Incoming(endless, data);
  EXPECT_GE(data.size(), endless.size() - 16) << "held back: at most a report's length";
  std::string erase;
  probe.Finish(data, erase);
  EXPECT_EQ(data, endless);
}

TEST(EncodingProbeTest, LateAnswersAreTakenOutAfterTheWait) {
  EncodingProbe probe;
  AskedAndAnswered(probe);
  probe.TakeProbe();
  std::string data;
  std::string erase;
  EXPECT_EQ(probe.Finish(data, erase), Finding::Cp437);
  // Both owed answers arrive late, then a third report, which is the caller's.
  probe.Incoming("a\x1b[5;6Rb\x1b[5;3Rc\x1b[1;2R", data);
  EXPECT_EQ(data, "abc\x1b[1;2R");
  // A start of an answer left at the end of a read goes to the kit.
  EncodingProbe other;
  AskedAndAnswered(other);
  other.TakeProbe();
  data.clear();
  other.Finish(data, erase);
  other.Incoming("\x1b[", data);
  EXPECT_EQ(data, "");
  other.ReleaseHeld(data);
  EXPECT_EQ(data, "\x1b[");
}

}  // namespace
}  // namespace platform::host
