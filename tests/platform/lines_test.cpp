// Tests of the caller's lines and their options.
#include "platform/host/line.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/host/host_fossil.h"
#include "platform/host/utf8_translation.h"
#include "platform/host/start_up.h"
#include "platform/host/wait_set.h"
#include "tests/support/loopback.h"

namespace platform::host {
namespace {

using testing_support::LocalPair;
using testing_support::LoopbackListener;
using testing_support::Descriptor;
using testing_support::SocketPair;

// The driver as start-up makes it with no options and no drop file: DOOR_COM<n> only.
std::unique_ptr<HostFossil> FossilFromEnvironment(WaitSet& waits) {
  // The variables are looked up during this call, so a test has to set DOOR_COM1 before it. The
  // caller's wait set must outlive the driver returned.
  return HostFossil::WithSettings(ChooseLines({}, std::nullopt, ProcessEnvironment), waits);
}

TEST(LinesTest, SettingsNameTheirLine) {
  struct Case {
    const char* setting;
    const char* described;
    bool utf8;
    bool stdio;
    bool probes;  // the caller's terminal is asked about UTF-8
  };
  // The caller is asked about UTF-8 only where the door itself negotiates telnet and no encoding
  // is named. So socket:7 probes, but adding utf8, cp437 or passive stops it, and connect, raw by
  // default, probes only with telnet. An IPv6 address needs brackets in the setting to part it
  // from the port; the description drops them.
  const Case kCases[] = {
      {"raw:3", "raw descriptor 3", false, false, false},
      {"socket:7", "telnet socket 7", false, false, true},
      {"socket:7,utf8", "telnet socket 7", true, false, false},
      {"socket:7,cp437", "telnet socket 7", false, false, false},
      {"socket:7,passive", "telnet socket 7, negotiated by the BBS", false, false, false},
      {"stdio", "standard input/output", false, true, false},
      {"stdio,utf8", "standard input/output", true, true, false},
      {"serial:/dev/ttyS0", "serial /dev/ttyS0", false, false, false},
      {"listen:127.0.0.1:2323", "telnet on 127.0.0.1:2323", false, false, true},
      {"listen:[::1]:23,cp437", "telnet on ::1:23", false, false, false},
      {"connect:127.0.0.1:23", "raw connection to 127.0.0.1:23", false, false, false},
      {"connect:127.0.0.1:23,telnet", "telnet connection to 127.0.0.1:23", false, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.setting);
    std::string error;
    // Nothing is opened by making a line, so descriptors 3 and 7, the serial device and the
    // addresses need not exist.
    const auto line = MakeLine(c.setting, error);
    ASSERT_NE(line, nullptr) << error;
    EXPECT_EQ(line->Describe(), c.described);
    EXPECT_EQ(line->Utf8(), c.utf8);
    EXPECT_EQ(line->IsStdio(), c.stdio);
    EXPECT_EQ(line->ProbesEncoding(), c.probes);
    EXPECT_FALSE(line->CarrierPresent()) << "not open yet";
  }
}

TEST(LinesTest, PeerThatNeverDrainsCountsAsGone) {
  const SocketPair pair = LocalPair();
  ASSERT_TRUE(pair.door.IsOpen());
  std::string error;
  auto line = MakeLine("raw:" + std::to_string(pair.door.Fd()), error);
  ASSERT_NE(line, nullptr);
  // The limit is how long Send may wait for a peer that takes nothing. At zero, the first full
  // buffer ends the line.
  line->SetStallMilliseconds(0);  // no waiting at all once the socket is full
  ASSERT_TRUE(line->Open(error)) << error;
  // 8 << 20 is 8,388,608 bytes, and the peer end never reads, so the socket must fill before all
  // is sent.
  line->Send(std::string(8 << 20, 'x'));  // far beyond any socket buffer
  EXPECT_FALSE(line->CarrierPresent());
  // The carrier is already lost here, so this call must return without trying the full socket
  // again.
  line->Send("more");  // discarded, no hang
}

// A line on descriptors a test hands it, of whatever kind.
class DescriptorLine : public Line {
 public:
  // Input and output may be the same number, as for a pty. The test closes the descriptors itself,
  // after the line has gone.
  DescriptorLine(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}
  std::string Describe() const override { return "test descriptors"; }

 protected:
  bool OpenDevice(std::string& error) override { return Adopt(in_fd_, out_fd_, error); }

 private:
  int in_fd_;
  int out_fd_;
};

TEST(LinesTest, TheBbsDescriptionKeepsItsFlagsAndAFullOneNeverBlocks) {
  // Each kind of descriptor a BBS may hand down, blocking as the BBS left it,
  // and a reader that reads nothing: the door's writes must neither block nor
  // leave O_NONBLOCK (or anything else) changed on the BBS's side.
  struct Case {
    const char* what;
    int in_fd, out_fd;
    // What to close once all the cases are over. Each descriptor stands in one list only, or it
    // would be closed twice.
    std::vector<int> close;
  };
  std::vector<Case> cases;
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // The line reads from one end and writes to the other, but the test never asks it to read, so
  // the pipe fills.
  cases.push_back({"pipe", pipe_fds[0], pipe_fds[1], {pipe_fds[0], pipe_fds[1]}});
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Raw mode turns off echo, line editing and output processing, so the terminal neither changes
  // the bytes nor answers them.
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  // Nothing is closed for this case, because the next one still needs the pair and closes both
  // sides.
  cases.push_back({"a pty's terminal side", slave, slave, {}});
  cases.push_back({"a pty's master side", master, master, {master, slave}});
  // The process number in the name keeps test runs at the same time from sharing the file.
  const auto file = std::filesystem::temp_directory_path() / ("quorva-line-" + std::to_string(::getpid()));
  const int file_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file_fd, 0);
  // A file does not fill up as a pipe does, so this case is about the flags more than about
  // waiting.
  cases.push_back({"a regular file", file_fd, file_fd, {file_fd}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Status flags belong to the open file description, which every process holding a copy of the
    // descriptor shares. Setting O_NONBLOCK here would therefore change how the BBS's own reads
    // and writes behave.
    const int flags_before = ::fcntl(c.out_fd, F_GETFL);
    // The descriptor must start out blocking, or the later comparisons would not show that the
    // door left it so.
    ASSERT_EQ(flags_before & O_NONBLOCK, 0);
    {
      // The inner block ends the line's life before the last flag check, so a change made by its
      // destructor would be seen as well.
      DescriptorLine line(c.in_fd, c.out_fd);
      line.SetStallMilliseconds(100);
      std::string error;
      ASSERT_TRUE(line.Open(error)) << error;
      line.Send("hello");
      EXPECT_EQ(::fcntl(c.out_fd, F_GETFL), flags_before);
      const auto started = std::chrono::steady_clock::now();
      // 4 << 20 is 4,194,304 bytes. With a stall limit of 100 ms the send should give up soon
      // after the descriptor fills; five seconds leaves room for a slow machine and still catches
      // a write that blocks.
      line.Send(std::string(4 << 20, 'x'));  // more than any pipe or terminal holds
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
      EXPECT_EQ(::fcntl(c.out_fd, F_GETFL), flags_before);
    }
    EXPECT_EQ(::fcntl(c.out_fd, F_GETFL), flags_before) << "and after the line has gone";
  }
  // Closing waits until every case has run, since two cases share the pty's descriptors.
  for (const Case& c : cases) {
    for (const int fd : c.close) ::close(fd);
  }
  std::filesystem::remove(file);
}

TEST(LinesTest, TelnetSocketSendsSmallWritesWithoutDelay) {
  // One pair is TCP over loopback and the other a local socket, so the same setting is tried on a
  // socket that knows TCP_NODELAY and on one that does not.
  const SocketPair tcp = testing_support::LoopbackPair();
  ASSERT_TRUE(tcp.door.IsOpen());
  const SocketPair local = LocalPair();
  ASSERT_TRUE(local.door.IsOpen());

  // A TCP socket gets TCP_NODELAY; a local socket, where it means nothing, still opens.
  for (const int fd : {tcp.door.Fd(), local.door.Fd()}) {
    SCOPED_TRACE(fd == tcp.door.Fd() ? "TCP" : "local socket");
    std::string error;
    auto line = MakeLine("socket:" + std::to_string(fd), error);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->Open(error)) << error;
    EXPECT_TRUE(line->CarrierPresent());
    // The option can be read back only from the TCP socket; for the local one it is enough that
    // the line opened with its carrier present.
    if (fd == tcp.door.Fd()) {
      // Zero means the option is off, so a value other than zero must have come from the socket.
      int no_delay = 0;
      socklen_t size = sizeof no_delay;
      ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, &size), 0);
      EXPECT_NE(no_delay, 0);
    }
  }
}

TEST(LinesTest, Utf8CarriesEveryCp437ByteThereAndBack) {
  std::string all;
  // The bytes run from 1 to 255, leaving out NUL. The counter is an int because an 8-bit one could
  // never reach 256 and the loop would not end.
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  std::string utf8;
  Utf8Translation::ToUtf8(all, utf8);
  // One object must serve all the calls below, as it keeps the start of a sequence until the rest
  // arrives.
  Utf8Translation back;
  std::string cp437;
  // One byte at a time: every sequence is split.
  for (const char c : utf8) back.FromUtf8(std::string_view(&c, 1), cp437);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(all[i]);
    // This loop only names the first high byte whose translation is missing: index i holds byte i
    // + 1, so byte 128 is at index 127. The comparison after the loop checks the values.
    if (byte < 128) continue;
    SCOPED_TRACE(static_cast<int>(byte));
    ASSERT_LT(i, cp437.size());
  }
  EXPECT_EQ(cp437, all);
}

TEST(LinesTest, MalformedUtf8IsDroppedWithoutLosingWhatFollows) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // The literals are split after an escape because \x takes every hex digit that follows, so
  // "\x80b" would be one escape. In the cut-short case E2 94 wants a third byte; the b is none, so
  // the two are dropped and the b is kept. C0 AF would decode to a slash, ED A0 80 to U+D800 and
  // F4 90 80 80 to U+110000, all forbidden in UTF-8.
  const Case kCases[] = {
      {"stray continuation", "a\x80" "b", "ab"},
      {"cut-short sequence", "a\xe2\x94" "b", "ab"},
      {"overlong slash", "a\xc0\xaf" "b", "ab"},
      {"surrogate", "a\xed\xa0\x80" "b", "ab"},
      {"beyond U+10FFFF", "a\xf4\x90\x80\x80" "b", "ab"},
      {"invalid lead bytes", "a\xfe\xff" "b", "ab"},
      {"emoji CP437 lacks", "a\xf0\x9f\x98\x80" "b", "ab"},
      {"full block and e-acute", "\xe2\x96\x88\xc3\xa9", "\xdb\x82"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new object for each case, so that an unfinished sequence cannot spill into the next one.
    Utf8Translation translation;
    std::string out;
    translation.FromUtf8(c.in, out);
    EXPECT_EQ(out, c.out);
  }
}

TEST(LinesTest, Utf8LineTranslatesTextButNotAvatarOperands) {
  struct Case {
    const char* what;
    std::vector<std::string> sends;  // one ToUtf8Outgoing call each, on one line
    std::string wire;
  };
  const std::string line = "\xe2\x94\x80";    // 196 as UTF-8
  const std::string e_acute = "\xc3\xa9";     // 130
  // Operands go out as single bytes while text grows. In "attribute", 16 01 takes one operand, so
  // 8F passes unchanged and C4 after it becomes E2 94 80. Cursor placement, 16 08, takes two
  // operands, so the third 82 is the first to be translated. A repeat, 19 with a character and a
  // count, is honoured only once a ^V code has been seen; before that, the bytes after 19 are
  // text.
  const Case kCases[] = {
      {"text", {"a\xc4\x82"}, "a" + line + e_acute},
      {"attribute", {"\x16\x01\x8f" "\xc4"}, "\x16\x01\x8f" + line},
      {"cursor placement", {"\x16\x08\x82\x82" "\x82"}, "\x16\x08\x82\x82" + e_acute},
      {"repeat after a code", {"\x16\x01\x07" "\x19\xc4\x8c" "\xc4"}, "\x16\x01\x07\x19\xc4\x8c" + line},
      {"code split across sends", {"\x16", "\x01", "\x9f", "\xc4"}, "\x16\x01\x9f" + line},
      {"^V without a code is text", {"\x16\x09" "\x82"}, "\x16\x09" + e_acute},
      {"^V ^Y is no repeat", {"\x16\x03" "\x16\x19\xc4\xc4"}, "\x16\x03\x16\x19" + line + line},
      {"^Y in a plain caller's text stays text", {"\x19\xc4\x82"}, "\x19" + line + e_acute},
      {"ANSI codes pass", {"\x1b[1;37;40m\xc4"}, "\x1b[1;37;40m" + line},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Utf8Translation translation;
    std::string wire;
    // The translation is shared by the sends of a case and appends to `wire`, so a code begun in
    // one send is finished in the next.
    for (const std::string& send : c.sends) translation.ToUtf8Outgoing(send, wire);
    EXPECT_EQ(wire, c.wire);
  }
}

TEST(LinesTest, Utf8LineSendsAvatarOperandsAsTheyAre) {
  const SocketPair pair = LocalPair();
  ASSERT_TRUE(pair.door.IsOpen());
  std::string error;
  auto line = MakeLine("raw:" + std::to_string(pair.door.Fd()) + ",utf8", error);
  ASSERT_NE(line, nullptr) << error;
  ASSERT_TRUE(line->Open(error)) << error;
  // The code and its operand are sent apart on purpose: the line has to remember between Sends
  // that 9F is still an attribute, not a letter.
  line->Send("\x16\x01");
  line->Send("\x9f" "\xc4");
  char buffer[16] = {};
  // Both Sends are over, so one read finds the six expected bytes. The count is checked below
  // because read returns -1 on failure, which would become a huge length.
  const ssize_t count = ::read(pair.peer.Fd(), buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, count > 0 ? static_cast<std::size_t>(count) : 0u), "\x16\x01\x9f\xe2\x94\x80");
}

TEST(LinesTest, ListenerAcceptsOneLoopbackCaller) {
  WaitSet waits;
  const int port = testing_support::FreeLoopbackPort();
  ASSERT_GT(port, 0);

  ::setenv("DOOR_COM1", ("listen:127.0.0.1:" + std::to_string(port)).c_str(), 1);
  auto fossil = FossilFromEnvironment(waits);
  // Written by the caller's thread and looked at only after the join, so it needs no lock.
  std::string opening;
  // The caller needs a thread of its own, because the connection has to be made while Initialise
  // waits on this one.
  std::thread caller([&] {
    // The door may not be listening yet: try until it is.
    const Descriptor connection = testing_support::ConnectLoopback(port, std::chrono::seconds(2));
    const int fd = connection.Fd();
    char buffer[64];
    pollfd polled{fd, POLLIN, 10'000};
    // The caller waits for the door's opening bytes before it sends its key, so they are captured
    // apart from anything sent later.
    if (::poll(&polled, 1, 10'000) > 0) {
      const ssize_t count = ::read(fd, buffer, sizeof buffer);
      if (count > 0) opening.assign(buffer, static_cast<std::size_t>(count));
    }
    EXPECT_EQ(::write(fd, "k", 1), 1) << "the caller's key";
  });
  // The answer is stored, not asserted, because leaving the test before the join would destroy a
  // running thread and end the whole program. Receive is called only if the port opened.
  const std::uint16_t answer = fossil->Initialise(0);
  std::uint8_t key = 0;
  if (answer == kFossilSignature) key = fossil->Receive(0);
  caller.join();
  EXPECT_EQ(answer, kFossilSignature);
  EXPECT_EQ(std::string(fossil->DriverInfo(0).identification),
            "Quorva host FOSSIL (telnet on 127.0.0.1:" + std::to_string(port) + ")");
  // FF FB 01 is telnet's IAC WILL ECHO. Only the first offer is compared here.
  EXPECT_EQ(opening.substr(0, 3), "\xff\xfb\x01") << "telnet offers come first";
  EXPECT_EQ(key, 'k');
  ::unsetenv("DOOR_COM1");
}

// Waits up to five seconds for the first bytes. An empty result stands for a timeout, a closed
// connection or an error, and the caller stops reading on any of them.
std::string ReadSome(int fd) {
  char buffer[256];
  pollfd polled{fd, POLLIN, 0};
  if (::poll(&polled, 1, 5000) <= 0) return {};
  const ssize_t count = ::read(fd, buffer, sizeof buffer);
  return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
}

TEST(ConnectLineTest, ConnectsOutByNameOrAddressWithoutDelayingSmallWrites) {
  struct Case {
    const char* host;
    const char* options;
    std::string opening;  // what the door sends first
    const char* described;
  };
  // The telnet opening gives its length, 12, because it holds NUL bytes at which a plain C string
  // would end. It is four commands of three bytes: WILL echo, WILL suppress go-ahead, WILL binary
  // and DO binary.
  const Case kCases[] = {
      {"127.0.0.1", "", "", "raw connection to 127.0.0.1:"},
      {"localhost", "", "", "raw connection to localhost:"},
      {"127.0.0.1", ",telnet", std::string("\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00", 12), "telnet connection to 127.0.0.1:"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.host) + c.options);
    const LoopbackListener bbs;
    ASSERT_TRUE(bbs.IsOpen());
    std::string error;
    auto line = MakeLine("connect:" + std::string(c.host) + ":" + std::to_string(bbs.Port()) + c.options, error);
    ASSERT_NE(line, nullptr) << error;
    // The host is shown as it was given: localhost stays a name and is not replaced by the address
    // found for it.
    EXPECT_EQ(line->Describe(), c.described + std::to_string(bbs.Port()));
    ASSERT_TRUE(line->Open(error)) << error;
    // No thread is needed here, as the system completes a connection to a listening socket before
    // it is accepted.
    Descriptor peer = bbs.Accept(std::chrono::seconds(5));
    ASSERT_TRUE(peer.IsOpen());
    int no_delay = 0;
    socklen_t size = sizeof no_delay;
    ASSERT_EQ(::getsockopt(line->InputDescriptor(), IPPROTO_TCP, TCP_NODELAY, &no_delay, &size), 0);
    EXPECT_NE(no_delay, 0);
    line->Send("hi\xff");
    std::string sent;
    const std::string wanted = c.opening + (c.opening.empty() ? "hi\xff" : "hi\xff\xff");
    // TCP keeps no message borders, so the offers and the data may come in several pieces.
    while (sent.size() < wanted.size()) {
      const std::string more = ReadSome(peer.Fd());
      if (more.empty()) break;
      sent += more;
    }
    EXPECT_EQ(sent, wanted) << "the opening offers, then the data with IAC doubled for telnet";
    ASSERT_EQ(::write(peer.Fd(), "k", 1), 1);
    std::string data;
    // ReadAvailable may find nothing yet, so it is tried up to 100 times with 10 ms between, about
    // one second.
    for (int attempt = 0; attempt < 100 && data.empty(); ++attempt) {
      line->ReadAvailable(data, 16);
      if (data.empty()) ::usleep(10'000);
    }
    EXPECT_EQ(data, "k");
    peer.Close();
    // A closed connection shows itself as the end of the input, so the loop keeps reading while it
    // waits for the carrier to drop.
    for (int attempt = 0; attempt < 100 && line->CarrierPresent(); ++attempt) {
      line->ReadAvailable(data, 16);
      ::usleep(10'000);
    }
    EXPECT_FALSE(line->CarrierPresent()) << "the BBS closing is a lost carrier";
  }
}

TEST(ConnectLineTest, RefusedConnectionIsAClearReason) {
  const int port = testing_support::FreeLoopbackPort();  // nobody listens there now
  std::string error;
  auto line = MakeLine("connect:127.0.0.1:" + std::to_string(port), error);
  ASSERT_NE(line, nullptr) << error;
  // The line could be made, since its text is valid; a refusal shows only when it opens.
  EXPECT_FALSE(line->Open(error));
  EXPECT_NE(error.find("cannot connect to 127.0.0.1:" + std::to_string(port)), std::string::npos) << error;
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
  EXPECT_FALSE(line->CarrierPresent());

  // The top-level name .invalid is reserved and never resolves. Only the address is looked for in
  // the message, because the resolver's own wording differs between systems.
  line = MakeLine("connect:no-such-host.invalid:23", error);
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->Open(error));
  EXPECT_NE(error.find("cannot connect to no-such-host.invalid:23"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform::host
