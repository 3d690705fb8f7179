// Tests of the telnet codec.
#include "platform/host/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::host {
namespace {

using namespace std::string_literals;

// The door's opening: WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL and DO BINARY.
const std::string kOpening = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s;

std::string Feed(TelnetCodec& codec, const std::vector<std::string>& feeds) {
  std::string data;
  for (const std::string& feed : feeds) codec.Receive(feed, data);
  return data;
}

TEST(TelnetCodecTest, StartOffersEchoSuppressGoAheadAndBinary) {
  TelnetCodec codec;
  codec.Start();
  EXPECT_EQ(codec.TakeWire(), kOpening);
  EXPECT_FALSE(codec.HasWire());
}

TEST(TelnetCodecTest, DataToThePeerHasIacDoubledAndNothingElseChanged) {
  TelnetCodec codec;
  codec.Start();
  codec.TakeWire();
  const std::string data = "A\xff\r\n\x1b[6n\b\b\b\b\r\x00\xc4"s;
  codec.Send(data);
  EXPECT_EQ(codec.TakeWire(), "A\xff\xff\r\n\x1b[6n\b\b\b\b\r\x00\xc4"s);
}

TEST(TelnetCodecTest, ProtocolNeverReachesTheKit) {
  struct Case {
    const char* what;
    std::vector<std::string> feeds;
    std::string data;
  };
  const Case kCases[] = {
      {"plain bytes", {"hello"}, "hello"},
      {"IAC IAC is one 255", {"a\xff\xff" "b"}, "a\xff" "b"},
      {"IAC IAC split across feeds", {"a\xff", "\xff" "b"}, "a\xff" "b"},
      {"CR NUL is one CR", {"x\r\0y"s}, "x\ry"},
      {"CR LF is one CR", {"x\r\ny"}, "x\ry"},
      {"CR NUL split across feeds", {"x\r", "\0y"s}, "x\ry"},
      {"two CRs stay two", {"\r\r"}, "\r\r"},
      {"LF alone stays", {"a\nb"}, "a\nb"},
      {"negotiation inside data", {"a\xff\xfd\x18" "b"}, "ab"},
      {"negotiation split after IAC", {"a\xff", "\xfb", "\x1f" "b"}, "ab"},
      {"subnegotiation", {"x\xff\xfa\x18\x00VT100\xff\xf0y"s}, "xy"},
      {"subnegotiation split across feeds", {"x\xff\xfa", "\x18\x00VT1"s, "00\xff", "\xf0y"}, "xy"},
      {"IAC IAC inside a subnegotiation", {"x\xff\xfa\x1f\x00\xff\xff\x00\x18\xff\xf0y"s}, "xy"},
      {"commands: NOP, AYT, GA", {"a\xff\xf1" "b\xff\xf6" "c\xff\xf9" "d"}, "abcd"},
      {"junk after IAC", {"a\xff" "b" "c"}, "ac"},
      {"junk after IAC inside a subnegotiation", {"a\xff\xfa\x18xy\xff" "z\xff\xf0" "b"}, "ab"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TelnetCodec codec;
    codec.Start();
    codec.TakeWire();
    EXPECT_EQ(Feed(codec, c.feeds), c.data);
  }
}

TEST(TelnetCodecTest, UnknownRequestsAreRefusedAndAgreementsNeedNoAnswer) {
  TelnetCodec codec;
  codec.Start();
  codec.TakeWire();
  // The client agrees to all the door offered, then asks for terminal type and window size.
  const std::string data = Feed(codec, {"\xff\xfd\x01\xff\xfd\x03\xff\xfd\x00\xff\xfb\x00"
                                        "\xff\xfd\x18\xff\xfb\x1f"s});
  EXPECT_EQ(data, "");
  EXPECT_EQ(codec.TakeWire(), "\xff\xfc\x18\xff\xfe\x1f");
}

TEST(TelnetCodecTest, ClientThatRefusesEverythingStillGetsASession) {
  TelnetCodec codec;
  codec.Start();
  codec.TakeWire();
  std::string data = Feed(codec, {"\xff\xfe\x01\xff\xfe\x03\xff\xfe\x00\xff\xfc\x00"s});
  EXPECT_EQ(codec.TakeWire(), "") << "a refusal of an offer is not answered";
  data += Feed(codec, {"\x1b[24;80R"});
  EXPECT_EQ(data, "\x1b[24;80R");
  codec.Send("\x1b[6n\xff");
  EXPECT_EQ(codec.TakeWire(), "\x1b[6n\xff\xff");
}

TEST(TelnetCodecTest, ClientOfferingToEchoIsTurnedDown) {
  // Both sides echoing would double every key.
  TelnetCodec codec;
  codec.Start();
  codec.TakeWire();
  Feed(codec, {"\xff\xfb\x01"});
  EXPECT_EQ(codec.TakeWire(), "\xff\xfe\x01");
}

TEST(TelnetCodecTest, OverlongSubnegotiationDoesNotLeakIntoData) {
  TelnetCodec codec;
  codec.Start();
  codec.TakeWire();
  const std::string body(70000, 'q');
  const std::string data = Feed(codec, {"a\xff\xfa\x18" + body + "\xff\xf0" "b"});
  EXPECT_EQ(data.find('q'), std::string::npos) << data.size() << " bytes of data";
  EXPECT_NE(data.find('b'), std::string::npos);
}


// Fills the stack below the caller with `value`, so that a field the library
// leaves unset in an event it builds there reads as that value.
[[gnu::noinline]] void PaintStack(int value) {
  volatile int area[4096];
  for (std::size_t i = 0; i < 4096; ++i) area[i] = value;
  (void)area[0];
}

TEST(TelnetCodecTest, AMalformedSubnegotiationNeverSwallowsTheDataAfterIt) {
  // IAC SB TERMINAL-TYPE IAC 1: the library warns twice, and what it leaves in
  // the warning's error code is whatever the stack held.
  for (const int stale : {0, 2, 3, 4}) {
    SCOPED_TRACE("stale error code " + std::to_string(stale));
    TelnetCodec codec;
    codec.Start();
    codec.TakeWire();
    std::string data;
    PaintStack(stale);
    codec.Receive("x\xff\xfa\x18\xff\x01" "after"s, data);
    codec.Receive("more", data);
    EXPECT_EQ(data, "xaftermore");
  }
}

TEST(TelnetCodecTest, CompressionStartedByTheClientIsRefusedAndTheDataKept) {
  // IAC SB COMPRESS2 IAC SE: the data after it stays as sent, however it is cut.
  const std::string wire = "ab\xff\xfa\x56\xff\xf0" "cd\x78\x9c" "ef"s;
  for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    TelnetCodec codec;
    codec.Start();
    codec.TakeWire();
    std::string data = Feed(codec, {wire.substr(0, cut), wire.substr(cut), "gh"});
    EXPECT_EQ(data, "abcd\x78\x9c" "efgh"s);
    codec.Send("z");
    EXPECT_EQ(codec.TakeWire(), "z") << "the door's output stays uncompressed";
  }
}

TEST(TelnetCodecTest, PassiveCodecOffersAndAnswersNothingButStillStripsAndEscapes) {
  TelnetCodec codec(/*passive=*/true);
  codec.Start();
  EXPECT_FALSE(codec.HasWire()) << "the BBS has negotiated already";
  std::string data;
  // DO ECHO, WILL NAWS, an interrupt and a subnegotiation among the data.
  codec.Receive("a\xff\xfd\x01" "b\xff\xfb\x1f" "c\xff\xf4" "d\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0" "e\xff\xff"s, data);
  EXPECT_EQ(data, "abcde\xff"s);
  EXPECT_FALSE(codec.HasWire()) << "no answers either";
  codec.Send("\xff" "x"s);
  EXPECT_EQ(codec.TakeWire(), "\xff\xff" "x"s);
}

}  // namespace
}  // namespace platform::host
