// Tests of the host FOSSIL driver on real descriptors.
#include "platform/host/host_fossil.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/encoding_probe.h"
#include "platform/host/start_up.h"
#include "platform/host/wait_set.h"
#include "tests/support/loopback.h"

namespace platform::host {
namespace {

// The driver as start-up makes it with no options and no drop file: DOOR_COM<n> only.
std::unique_ptr<HostFossil> FossilFromEnvironment(WaitSet& waits) {
  // With empty options and no drop file, the process environment is all that ChooseLines has to go
  // by, so a test sets DOOR_COM1 before it calls this.
  return HostFossil::WithSettings(ChooseLines({}, std::nullopt, ProcessEnvironment), waits);
}

using namespace std::string_literals;

// Ports count from zero here: 0 goes with DOOR_COM1, and the 3 that OtherPortsAreNotMentioned
// opens goes with DOOR_COM4.
constexpr std::uint16_t kCom1 = 0;

// What has arrived on `fd` so far, without waiting.
std::string ReadWaiting(int fd) {
  std::string bytes;
  char buffer[65536];
  // Reads on until a poll with no timeout finds nothing, so several writes by the other side come
  // back joined and an empty line gives "".
  for (;;) {
    pollfd polled{fd, POLLIN, 0};
    if (::poll(&polled, 1, 0) <= 0 || (polled.revents & POLLIN) == 0) break;
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    // A closed socket stays readable and gives 0 bytes, so without this exit the loop would spin
    // for good.
    if (count <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

// A short write counts as a failure too. The ASSERT returns from this helper alone, so the calling
// test goes on after it.
void WriteAll(int fd, std::string_view bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void Transmit(HostFossil& fossil, std::string_view bytes) {
  // The cast keeps high bytes as they are where char is signed: '\xC4' goes out as 196, not as a
  // negative number.
  for (const char c : bytes) fossil.Transmit(kCom1, static_cast<std::uint8_t>(c));
}

// Holds the wait set and the owners of both socket ends. A test keeps its driver in a local
// variable, so the driver is gone before this fixture takes down what it was built on.
class HostFossilTest : public ::testing::Test {
 protected:
  HostFossilTest() {
    // Clears what the shell may have exported, so a port has a line only when the test itself sets
    // one.
    for (int n = 1; n <= 8; ++n) ::unsetenv(("DOOR_COM" + std::to_string(n)).c_str());
  }
  ~HostFossilTest() override {
    ::unsetenv("DOOR_COM1");
    // Left to themselves, members go in reverse order of declaration, fds_ before waits_.
    // Resetting here turns that round, so the wait set does not outlive the descriptors.
    waits_.reset();
    fds_.clear();
  }

  // A connected pair: the door's end goes into DOOR_COM1 as `kind`:FD.
  std::unique_ptr<HostFossil> OnSocketPair(const std::string& kind, int type = SOCK_STREAM,
                                           const std::string& options = "") {
    // `options` brings its own leading comma: "socket" with ",utf8" on descriptor 7 makes
    // "socket:7,utf8".
    testing_support::SocketPair pair = testing_support::LocalPair(type);
    EXPECT_TRUE(pair.door.IsOpen());
    // The numbers are noted before the moves below hand ownership to fds_. They are plain
    // integers, good for as long as the entry in fds_ lives.
    door_fd_ = pair.door.Fd();
    peer_fd_ = pair.peer.Fd();
    // A test that calls this in a loop adds a pair each time; door_fd_ and peer_fd_ then mean the
    // newest one.
    fds_.push_back(std::move(pair.door));
    fds_.push_back(std::move(pair.peer));
    ::setenv("DOOR_COM1", (kind + ":" + std::to_string(door_fd_) + options).c_str(), 1);
    return FossilFromEnvironment(*waits_);
  }

  void ClosePeer() {
    // Closing goes through the owner. A bare close() would leave fds_ to close the same number
    // again later, when it might already belong to something else.
    std::erase_if(fds_, [this](const testing_support::Descriptor& fd) { return fd.Fd() == peer_fd_; });
    // Later use of the peer then fails as a bad descriptor instead of reaching a new file that got
    // the same number.
    peer_fd_ = -1;
  }

  // Made afresh where a case must not see the one before it.
  std::optional<WaitSet> waits_{std::in_place};
  std::vector<testing_support::Descriptor> fds_;  // closed at the end of each test
  int door_fd_ = -1;
  int peer_fd_ = -1;
};

TEST_F(HostFossilTest, TransmittedBytesLeaveInOneWriteAtStatus) {
  // Each write is one packet on a SOCK_SEQPACKET pair, so packets count writes.
  auto fossil = OnSocketPair("raw", SOCK_SEQPACKET);
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  std::string sent;
  // The cast wraps after 255, so the 300 bytes run through all byte values and then 0 to 43 again.
  for (int i = 0; i < 300; ++i) sent += static_cast<char>(i);
  Transmit(*fossil, sent);
  // Far larger than the 300 bytes expected: a packet socket cuts off what does not fit, which
  // would hide a write that was too long.
  char packet[8192];
  EXPECT_LT(::recv(peer_fd_, packet, sizeof packet, MSG_DONTWAIT), 0) << "nothing leaves before a flush point";
  fossil->Status(kCom1);
  EXPECT_EQ(::recv(peer_fd_, packet, sizeof packet, MSG_DONTWAIT), 300);
  EXPECT_EQ(std::string(packet, 300), sent);
  EXPECT_LT(::recv(peer_fd_, packet, sizeof packet, MSG_DONTWAIT), 0) << "one write only";
}

TEST_F(HostFossilTest, EveryFlushPointSendsWhatIsBuffered) {
  struct Case {
    const char* what;
    // Null marks the one case where no driver call flushes and the wait set's hook has to do it.
    void (*flush)(HostFossil&);
  };
  const Case kCases[] = {
      {"Status", [](HostFossil& f) { f.Status(kCom1); }},
      {"FlushAll", [](HostFossil& f) { f.FlushAll(); }},
      {"Deinitialise", [](HostFossil& f) { f.Deinitialise(kCom1); }},
      {"a wait", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The hook added in the round before holds a plain pointer to a driver that died with that
    // round. A new wait set drops the hook before anything can run it.
    waits_.emplace();
    auto fossil = OnSocketPair("raw");
    ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
    HostFossil* raw = fossil.get();
    waits_->AddBeforeWait([raw] { raw->FlushAll(); });
    // Eight bytes, nowhere near a full buffer, so nothing but the flush point can send them.
    Transmit(*fossil, "\x1b[6n\b\b\b\b");
    EXPECT_EQ(ReadWaiting(peer_fd_), "");
    if (c.flush != nullptr) {
      c.flush(*fossil);
    } else {
      // A timeout of 0 returns at once, yet the before-wait hook still runs, and through it
      // FlushAll.
      waits_->WaitForInput(0);
    }
    EXPECT_EQ(ReadWaiting(peer_fd_), "\x1b[6n\b\b\b\b");
  }
}

TEST_F(HostFossilTest, FullBufferLeavesOnItsOwn) {
  auto fossil = OnSocketPair("raw", SOCK_SEQPACKET);
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  // The output buffer holds 16384 bytes. Of these 20000 the first 16384 leave as one packet
  // without a flush call, and the other 3616 stay until Status sends them.
  Transmit(*fossil, std::string(20000, 'x'));
  std::vector<char> packet(32768);
  EXPECT_EQ(::recv(peer_fd_, packet.data(), packet.size(), MSG_DONTWAIT), 16384);
  EXPECT_LT(::recv(peer_fd_, packet.data(), packet.size(), MSG_DONTWAIT), 0);
  fossil->Status(kCom1);
  EXPECT_EQ(::recv(peer_fd_, packet.data(), packet.size(), MSG_DONTWAIT), 20000 - 16384);
}

TEST_F(HostFossilTest, APageAndThePromptAfterItsFlushLeaveInOneWrite) {
  // A page bigger than a DOS driver's buffer, the kit's purge and flush, and
  // the prompt's first step up to its wait.
  auto fossil = OnSocketPair("raw", SOCK_SEQPACKET);
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  HostFossil* raw = fossil.get();
  waits_->AddBeforeWait([raw] { raw->FlushAll(); });
  // Below the 16384 bytes at which a full buffer leaves by itself, so an early packet could only
  // come from the purge or the flush.
  const std::string page(6000, 'p');
  Transmit(*fossil, page);
  fossil->PurgeInput(kCom1);
  // FlushOutput on its own sends nothing, as the check before the wait shows. The bytes go with
  // the next wait, which lets the prompt join the page.
  fossil->FlushOutput(kCom1);
  Transmit(*fossil, "\x1b[1;36;40m.");
  std::vector<char> packet(32768);
  EXPECT_LT(::recv(peer_fd_, packet.data(), packet.size(), MSG_DONTWAIT), 0) << "nothing before the wait";
  waits_->WaitForInput(0);
  const ssize_t got = ::recv(peer_fd_, packet.data(), packet.size(), MSG_DONTWAIT);
  // The prompt's colour sequence and dot are 11 bytes, so one packet of 6011 is due. This is an
  // ASSERT because a failed recv gives -1, which the next line would turn into a huge length.
  ASSERT_EQ(got, static_cast<ssize_t>(page.size() + 11));
  EXPECT_EQ(std::string(packet.data(), static_cast<std::size_t>(got)), page + "\x1b[1;36;40m.");
  EXPECT_LT(::recv(peer_fd_, packet.data(), packet.size(), MSG_DONTWAIT), 0) << "one write only";
}

TEST_F(HostFossilTest, ReceiveAndStatusBits) {
  auto fossil = OnSocketPair("raw");
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  // Carrier, AL bit 3, output room and output empty; nothing waiting.
  EXPECT_EQ(fossil->Status(kCom1), 0x6088);
  // 0xff is telnet's command byte; on a raw line it has to arrive as ordinary data.
  WriteAll(peer_fd_, "a\xff\r");
  // The difference from the idle 0x6088 is 0x0100, the input-waiting bit. It has to clear again
  // once the third byte has been taken.
  EXPECT_EQ(fossil->Status(kCom1), 0x6188);
  EXPECT_EQ(fossil->Receive(kCom1), 'a');
  EXPECT_EQ(fossil->Receive(kCom1), 0xff);
  EXPECT_EQ(fossil->Receive(kCom1), '\r');
  EXPECT_EQ(fossil->Status(kCom1), 0x6088);
}

TEST_F(HostFossilTest, PurgeDropsInputBeforeTheBufferedOutputLeaves) {
  // The old key is dropped; the page stays buffered, so a caller who answers
  // it can only answer after the purge.
  auto fossil = OnSocketPair("raw");
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  WriteAll(peer_fd_, "old");
  Transmit(*fossil, "page");
  fossil->PurgeInput(kCom1);
  // The purge touches input only: the page has not been pushed out by it.
  EXPECT_EQ(ReadWaiting(peer_fd_), "");
  WriteAll(peer_fd_, "k");
  // Status does two jobs here: it sends the buffered page and picks up the new key.
  EXPECT_NE(fossil->Status(kCom1) & kStatusInputWaiting, 0);
  EXPECT_EQ(ReadWaiting(peer_fd_), "page");
  // An 'o' here would mean that the purge had left the old input in place.
  EXPECT_EQ(fossil->Receive(kCom1), 'k');
}

// Puts the calling thread on one processor.
void PinTo(int cpu) {
  // The set starts with indeterminate contents, so it is zeroed before the one processor is added.
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
}

TEST_F(HostFossilTest, ACallerWhoAnswersTheMomentAPageEndsIsHeardEveryTime) {
  // A loaded host at its worst: the door gets the processor only when nothing
  // else wants it, and its caller shares that processor, so the caller's
  // answer comes the moment the page's last byte is written, before the door
  // runs again. The purge must be over by then.
  cpu_set_t allowed;
  ASSERT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof allowed, &allowed), 0);
  // Takes the first processor this process may run on, which need not be 0: in a container allowed
  // 2 and 3, the search ends at 2. Both threads are pinned to it so that they compete.
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
  ASSERT_LT(cpu, CPU_SETSIZE);
  // 5000 + 28 + 33 = 5061 bytes, which fit in the output buffer, so the page is still held when
  // the purge runs.
  const std::string page = std::string(5000, 'p') + "There's 12 Callers So Far!\r\n" + std::string(33, ' ');
  constexpr int kRuns = 50;
  int heard = 0;
  // Shared by all runs: one refusal to lower the priority leaves it false to the end.
  bool lowered = true;
  for (int run = 0; run < kRuns; ++run) {
    waits_.emplace();
    auto fossil = OnSocketPair("raw");
    ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
    HostFossil* raw = fossil.get();
    waits_->AddBeforeWait([raw] { raw->FlushAll(); });
    WriteAll(peer_fd_, "x");  // pressed before the prompt: the purge drops it
    std::thread caller([this, cpu, size = page.size()] {
      PinTo(cpu);
      std::size_t seen = 0;
      char buffer[65536];
      // The prompt's first dot leaves in the same write as the page, so a read may bring more than
      // `size` bytes. The test is therefore "less than", not equality.
      while (seen < size) {
        const ssize_t got = ::read(peer_fd_, buffer, sizeof buffer);
        // A closed or failing line ends the thread without an answer, and the run then counts as
        // not heard.
        if (got <= 0) return;
        seen += static_cast<std::size_t>(got);
      }
      (void)!::write(peer_fd_, "k", 1);
    });
    // Zero stands for "no key yet"; the caller's 'k' can never be mistaken for it.
    std::uint8_t key = 0;
    std::thread door([&] {
      PinTo(cpu);
      // SCHED_IDLE takes a priority of 0 and no other, which the empty braces supply.
      sched_param idle{};
      if (::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &idle) != 0) lowered = false;
      // The prompt as the kit makes it: purge, flush, the first dot, its wait.
      Transmit(*fossil, page);
      fossil->PurgeInput(kCom1);
      fossil->FlushOutput(kCom1);
      Transmit(*fossil, "\x1b[1;36;40m.");
      // Far more than a key on a socket pair takes; a lost one costs this much.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (key == 0 && std::chrono::steady_clock::now() < give_up) {
        // The first wait runs the hook that sends page and prompt together; the caller's answer
        // ends this wait or a later one. The 100 ms limit brings the loop back to look at its
        // deadline.
        waits_->WaitForInput(100);
        if ((fossil->Status(kCom1) & kStatusInputWaiting) != 0) key = fossil->Receive(kCom1);
      }
    });
    // Both threads are joined before `key` and `lowered` are read here, so neither variable needs
    // a lock or an atomic.
    door.join();
    caller.join();
    if (key == 'k') ++heard;
    // The driver goes before its descriptors are closed, the same order as at the end of a test.
    fossil.reset();
    fds_.clear();
  }
  EXPECT_TRUE(lowered) << "the door's thread kept its priority: the answer may come late";
  EXPECT_EQ(heard, kRuns);
}

TEST_F(HostFossilTest, PurgeDropsBufferedAndPendingInput) {
  auto fossil = OnSocketPair("raw");
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  WriteAll(peer_fd_, "buffered");
  // This Status call has moved "buffered" into the driver, while "pending" below is still in the
  // socket. The purge has to empty both places.
  ASSERT_NE(fossil->Status(kCom1) & kStatusInputWaiting, 0);
  WriteAll(peer_fd_, "pending");
  fossil->PurgeInput(kCom1);
  EXPECT_EQ(fossil->Status(kCom1) & kStatusInputWaiting, 0);
  WriteAll(peer_fd_, "k");
  // The purge must not outlast its call: a key sent after it comes through, and as the first byte.
  EXPECT_EQ(fossil->Receive(kCom1), 'k');
}

TEST_F(HostFossilTest, PeerClosingDropsTheCarrierAndLaterWritesFailQuietly) {
  // A write to a closed socket raises SIGPIPE unless the driver prevents it.
  struct sigaction previous {};
  struct sigaction default_action {};
  // Under the default action one SIGPIPE ends the whole test program. The action is set again
  // after Initialise, so a handler installed there cannot be what keeps the later writes quiet.
  default_action.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &default_action, &previous);
  auto fossil = OnSocketPair("raw");
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  ::signal(SIGPIPE, SIG_DFL);
  WriteAll(peer_fd_, "z");
  ClosePeer();
  // The carrier is gone at once, as a modem's DCD would be, but the last key is not lost.
  EXPECT_EQ(fossil->Status(kCom1) & (kStatusInputWaiting | kStatusCarrier), kStatusInputWaiting);
  EXPECT_EQ(fossil->Receive(kCom1), 'z');
  // Output to a caller who has gone is still taken, and the flush has to return instead of failing
  // or blocking.
  Transmit(*fossil, "into the void");
  fossil->FlushAll();
  EXPECT_EQ(fossil->Status(kCom1) & kStatusCarrier, 0);
  EXPECT_EQ(fossil->Receive(kCom1), 0) << "no byte will come: no waiting for one";
  ::sigaction(SIGPIPE, &previous, nullptr);
}

TEST_F(HostFossilTest, WriteToAClosedPeerDropsTheCarrier) {
  auto fossil = OnSocketPair("raw");
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  ::signal(SIGPIPE, SIG_DFL);
  ::shutdown(peer_fd_, SHUT_RD);
  ClosePeer();
  Transmit(*fossil, "bye");
  // No Status call comes between the close and this flush, so the write is the first to meet the
  // closed peer, unlike in the test before.
  fossil->FlushAll();
  EXPECT_EQ(fossil->Status(kCom1) & kStatusCarrier, 0);
}

TEST_F(HostFossilTest, NoSettingMeansNoDriverAndOneNote) {
  // The fixture has cleared the DOOR_COM variables, so no port has a line.
  auto fossil = FossilFromEnvironment(*waits_);
  EXPECT_NE(fossil->Initialise(kCom1), kFossilSignature);
  // The second attempt is there for the note: two refusals of one port still make one note.
  EXPECT_EQ(fossil->Initialise(kCom1), 0);
  EXPECT_EQ(fossil->Status(kCom1) & kStatusCarrier, 0);
  // Output to a port without a line is swallowed, and it adds no note of its own.
  Transmit(*fossil, "nobody");
  fossil->FlushAll();
  EXPECT_FALSE(fossil->UsesStdio());
  const auto notes = fossil->TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("COM1"), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find("DOOR_COM1="), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find("socket:FD"), std::string::npos) << notes[0];
  // TakeNotes hands the notes over and forgets them, so a caller who prints what it gets does not
  // print a note twice.
  EXPECT_TRUE(fossil->TakeNotes().empty());
}

TEST_F(HostFossilTest, AnUnusableSettingIsToldOnceWhenItsPortIsOpened) {
  drop::DropFile door32;
  door32.Comm = drop::kTelnet;
  // A handle that is not a number. The fault is known once the lines are chosen, but it is kept
  // back until the port is opened.
  door32.CommHandleText = "abc";
  CommandLine command_line;
  // No options are given and DOOR_COM1 is unset, so the line can come from the drop file alone.
  auto fossil = HostFossil::WithSettings(ChooseLines(command_line, door32, ProcessEnvironment), *waits_);
  EXPECT_TRUE(fossil->TakeNotes().empty()) << "nothing is said for a port nobody opens";
  EXPECT_EQ(fossil->Initialise(kCom1), 0);
  EXPECT_EQ(fossil->Initialise(kCom1), 0);
  Transmit(*fossil, "x");
  const auto notes = fossil->TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("DOOR32.SYS's socket handle \"abc\""), std::string::npos) << notes[0];
}

TEST_F(HostFossilTest, OtherPortsAreNotMentioned) {
  auto fossil = OnSocketPair("raw");
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  EXPECT_TRUE(fossil->TakeNotes().empty());
  // Port 3 has no setting. Its note appears only now, which shows that opening COM1 did not go
  // through the other ports.
  EXPECT_EQ(fossil->Initialise(3), 0);
  const auto notes = fossil->TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("DOOR_COM4="), std::string::npos) << notes[0];
}

TEST_F(HostFossilTest, MalformedSettingGivesANoteAndNoDriver) {
  // The faults covered include a missing value, text or a sign where a number belongs, trailing
  // characters, a number too large, a missing or out-of-range port, an unknown kind or option, a
  // value after a kind that takes none, and an option repeated or contradicted.
  const char* kSettings[] = {"",         "socket",           "socket:",          "socket:abc",
                             "raw:-1",   "raw:3x",           "raw:99999999999",  "listen:127.0.0.1",
                             "listen:1:99999", "listen::23", "telnet:3",         "stdio:1",
                             "stdio,latin1", "serial:",      "raw:0,utf8,utf8",
                             "socket:0,utf8,cp437"};
  for (const char* setting : kSettings) {
    SCOPED_TRACE(setting);
    ::setenv("DOOR_COM1", setting, 1);
    // Each setting gets a driver of its own, because the line is chosen when the driver is made.
    auto fossil = FossilFromEnvironment(*waits_);
    EXPECT_EQ(fossil->Initialise(kCom1), 0);
    EXPECT_EQ(fossil->Status(kCom1) & kStatusCarrier, 0);
    const auto notes = fossil->TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("DOOR_COM1"), std::string::npos) << notes[0];
    // The note quotes the setting whole and in quotation marks, so that the sysop sees exactly
    // what was read.
    EXPECT_NE(notes[0].find("\"" + std::string(setting) + "\""), std::string::npos) << notes[0];
  }
}

TEST_F(HostFossilTest, DescriptorThatIsNotOpenGivesANote) {
  ::setenv("DOOR_COM1", "raw:987", 1);
  // "987" is well formed, so parsing accepts it. The refusal has to come from looking at the
  // descriptor itself.
  auto fossil = FossilFromEnvironment(*waits_);
  EXPECT_EQ(fossil->Initialise(kCom1), 0);
  const auto notes = fossil->TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("987"), std::string::npos) << notes[0];
}

TEST_F(HostFossilTest, DriverInfoNamesTheLine) {
  auto fossil = OnSocketPair("socket", SOCK_STREAM, ",utf8");
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  const FossilInfo info = fossil->DriverInfo(kCom1);
  // Must stop the test on failure: making a std::string from a null pointer is undefined.
  ASSERT_NE(info.identification, nullptr);
  // The kind written "socket" is described as a telnet socket, and the ",utf8" option shows up as
  // the encoding.
  EXPECT_EQ(std::string(info.identification),
            "Quorva host FOSSIL (telnet socket " + std::to_string(door_fd_) + ", UTF-8)");
}

TEST_F(HostFossilTest, Utf8OptionTranslatesBothWays) {
  auto fossil = OnSocketPair("raw", SOCK_STREAM, ",utf8");
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  Transmit(*fossil, "A\xc4\x82\x1b[0m");  // 196 box line, 130 e-acute
  fossil->FlushAll();
  // Seven bytes become ten: the box line takes three, e-acute two, and the letter and the escape
  // sequence pass unchanged.
  EXPECT_EQ(ReadWaiting(peer_fd_), "A\u2500\u00e9\x1b[0m");
  // e-acute split over two writes, a euro sign that CP437 lacks, a stray continuation byte.
  WriteAll(peer_fd_, "\xc3");
  // Makes the driver read the lone 0xC3 now, so it has to keep half a character until the next
  // read brings 0xA9.
  fossil->Status(kCom1);
  WriteAll(peer_fd_, "\xa9\u20ac\x80x");
  std::string received;
  while (fossil->Status(kCom1) & kStatusInputWaiting) received += static_cast<char>(fossil->Receive(kCom1));
  // The two halves give code page 437's 0x82. The euro sign and the stray byte vanish without a
  // substitute, and the x after them survives.
  EXPECT_EQ(received, "\x82x");
}

TEST_F(HostFossilTest, WithoutUtf8BytesAreUntouched) {
  auto fossil = OnSocketPair("raw");
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  std::string all;
  // Includes 0, 0xFF and the control bytes, which a telnet or UTF-8 line would treat specially.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  Transmit(*fossil, all);
  fossil->FlushAll();
  EXPECT_EQ(ReadWaiting(peer_fd_), all);
  WriteAll(peer_fd_, all);
  std::string received;
  while (fossil->Status(kCom1) & kStatusInputWaiting) received += static_cast<char>(fossil->Receive(kCom1));
  EXPECT_EQ(received, all);
}

// A caller's terminal at the far end of a line, on a thread of its own: it
// takes telnet off what arrives, keeps the rest, and answers every
// cursor-position request with the column its text has reached on row 1. A
// UTF-8 terminal gives a character one column, a code page 437 one each byte;
// a silent one answers the first request (the ANSI check) and no other.
class FakeTerminal {
 public:
  enum class Kind : std::uint8_t { Utf8, Cp437, Silent };

  FakeTerminal(int fd, Kind kind) : fd_(fd), kind_(kind), thread_([this] { Run(); }) {}
  // A std::thread destroyed while still joinable ends the program, so the destructor stops it even
  // when a test leaves early.
  ~FakeTerminal() { Stop(); }

  void Stop() {
    stop_ = true;
    // Stop may be called twice, by ShownUpTo and then by the destructor; the second call finds
    // nothing to join.
    if (thread_.joinable()) thread_.join();
  }
  // What has arrived, telnet taken off.
  std::string Shown() {
    // The lock covers shown_ alone. The parsing state below belongs to the terminal's thread and
    // is not touched from outside.
    const std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd polled{fd_, POLLIN, 0};
      // The short timeout lets the loop notice stop_ within about 20 ms when nothing arrives.
      if (::poll(&polled, 1, 20) <= 0) continue;
      char buffer[512];
      const ssize_t count = ::read(fd_, buffer, sizeof buffer);
      if (count <= 0) return;
      for (ssize_t i = 0; i < count; ++i) Take(static_cast<std::uint8_t>(buffer[i]));
    }
  }

  // Takes one byte through three layers in order: telnet is removed, the rest is recorded for
  // Shown, and then escape sequences and the cursor column are followed. State is kept between
  // calls, so a sequence may be split over reads anywhere.
  void Take(std::uint8_t byte) {
    if (telnet_skip_ > 0) {
      --telnet_skip_;
      return;
    }
    if (after_iac_) {
      after_iac_ = false;
      if (byte != 0xFF) {
        // For FF FB 01, the FF sets after_iac_, the FB sets this count to 1, and the 01 is
        // swallowed by the next call. A doubled FF skips this branch and goes on as one data byte.
        if (byte >= 251) telnet_skip_ = 1;  // WILL, WONT, DO, DONT and the option
        return;
      }
    } else if (byte == 0xFF) {
      after_iac_ = true;
      return;
    }
    // Telnet sends a bare carriage return as CR NUL; the NUL is padding and is not shown.
    if (after_cr_ && byte == 0) {
      after_cr_ = false;
      return;
    }
    after_cr_ = byte == '\r';
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      shown_.push_back(static_cast<char>(byte));
    }
    if (in_sequence_) {
      // Bytes from 0x40 to 0x7E end a control sequence; digits and semicolons lie below that range
      // and are collected as parameters.
      if (byte >= 0x40 && byte <= 0x7E) {
        in_sequence_ = false;
        Act(static_cast<char>(byte));
      } else {
        parameters_.push_back(static_cast<char>(byte));
      }
      return;
    }
    if (escape_) {
      escape_ = false;
      in_sequence_ = byte == '[';
      parameters_.clear();
      return;
    }
    if (byte == 27) {
      escape_ = true;
    } else if (byte == '\r') {
      column_ = 1;
    } else if (byte == '\b') {
      // The column stops at 1, so the four backspaces after the kit's request leave the cursor at
      // the margin.
      if (column_ > 1) --column_;
    } else if (byte >= 32 && (kind_ != Kind::Utf8 || (byte & 0xC0) != 0x80)) {
      // UTF-8 continuation bytes have the form 10xxxxxx and do not move the cursor. C3 A9 from
      // column 1 therefore ends in column 2 on a UTF-8 terminal and in column 3 on the others, the
      // difference the probe looks for.
      ++column_;
    }
  }

  void Act(char final_byte) {
    if (final_byte == 'H') {
      const auto semicolon = parameters_.find(';');
      // The column is the number after the semicolon: "1;1" gives 1, and a sequence without
      // parameters goes to column 1 as well.
      column_ = semicolon == std::string::npos ? 1 : std::stoi(parameters_.substr(semicolon + 1));
    } else if (final_byte == 'n' && parameters_ == "6") {
      if (kind_ == Kind::Silent && requests_ > 0) return;
      ++requests_;
      const std::string answer = "\x1b[1;" + std::to_string(column_) + "R";
      [[maybe_unused]] const ssize_t written = ::write(fd_, answer.data(), answer.size());
    }
  }

  int fd_;
  Kind kind_;
  // Written by the test's thread and read by the terminal's, hence atomic.
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string shown_;
  int column_ = 1;
  int requests_ = 0;
  int telnet_skip_ = 0;
  bool after_iac_ = false;
  bool after_cr_ = false;
  bool escape_ = false;
  bool in_sequence_ = false;
  std::string parameters_;
  std::thread thread_;  // last: starts once the members above are set
};

// As the kit's ANSI check does: the request, then status polls until the
// answer's R has been read; the box line after it shows the translation.
std::string AskAsTheKitDoes(HostFossil& fossil) {
  Transmit(fossil, "\x1b[6n\b\b\b\b");
  std::string received;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (received.find('R') == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    if (fossil.Status(kCom1) & kStatusInputWaiting) {
      received += static_cast<char>(fossil.Receive(kCom1));
    } else {
      // Status does not wait for input, so the loop pauses here instead of keeping a processor
      // busy.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // 0xC4 is sent even when no answer came, so the caller can see which encoding was settled on.
  Transmit(fossil, "\xC4");
  fossil.FlushAll();  // as before the door next waits
  return received;
}

// What the terminal has been shown once `tail` has arrived (bounded wait).
std::string ShownUpTo(FakeTerminal& terminal, const std::string& tail) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string shown = terminal.Shown();
  while (!shown.ends_with(tail) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    shown = terminal.Shown();
  }
  // Stop joins the thread, so the text fetched after it is final; the copy from the loop could
  // miss bytes that arrived since.
  terminal.Stop();
  return terminal.Shown();
}

TEST_F(HostFossilTest, TelnetCallersTerminalIsAskedWhetherItTakesUtf8) {
  using Kind = FakeTerminal::Kind;
  const std::string request = "\x1b[6n\b\b\b\b";
  // The probe asks for the position, returns to the margin, sends e-acute as UTF-8 and asks again.
  // The second answer is column 2 from a UTF-8 terminal and column 3 from a code page 437 one.
  const std::string probe = "\x1b[6n\r\xC3\xA9\x1b[6n";
  struct Case {
    const char* what;
    Kind kind;
    std::string shown;  // after the telnet offers
    bool slow;          // the probe's wait runs out
  };
  // After the answers the driver blanks the two columns that the e-acute may have used and puts
  // the cursor back at row 1, column 1. The silent terminal has given no position, so there a
  // carriage return does the job.
  const Case kCases[] = {
      {"utf-8: the box line as UTF-8", Kind::Utf8, request + probe + "\r  \x1b[1;1H" + "\u2500", false},
      {"code page 437: as it is", Kind::Cp437, request + probe + "\r  \x1b[1;1H" + "\xC4", false},
      {"no answer to the probe: code page 437", Kind::Silent, request + probe + "\r  \r" + "\xC4", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    waits_.emplace();
    auto fossil = OnSocketPair("socket");
    ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
    FakeTerminal terminal(peer_fd_, c.kind);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(AskAsTheKitDoes(*fossil), "\x1b[1;1R") << "the kit sees its own answer only";
    const auto waited = std::chrono::steady_clock::now() - started;
    // Waiting for the last byte is enough: 0x80 ends the UTF-8 box line, 0xC4 is the code page 437
    // one, and neither occurs earlier in the expected text.
    const std::string shown = ShownUpTo(terminal, c.shown.substr(c.shown.size() - 1));
    const std::size_t first = shown.find('\x1b');
    ASSERT_NE(first, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(first), c.shown);
    if (c.slow) {
      EXPECT_GE(waited, std::chrono::milliseconds(EncodingProbe::kAnswerMilliseconds));
    } else {
      EXPECT_LT(waited, std::chrono::milliseconds(EncodingProbe::kAnswerMilliseconds));
    }
    // ShownUpTo has already stopped the terminal's thread, so the descriptor is not closed while
    // that thread reads it.
    ClosePeer();
  }
}

TEST_F(HostFossilTest, FloodDuringTheProbeEndsItsWaitAndLosesNothing) {
  auto fossil = OnSocketPair("socket");
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  const std::string flood(65536, 'x');
  // No terminal thread runs here. The kit's answer is placed ahead of the flood, and all of it
  // must fit in the socket's buffers, since the door reads nothing until the next call.
  WriteAll(peer_fd_, "\x1b[1;1R" + flood);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(AskAsTheKitDoes(*fossil), "\x1b[1;1R");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(EncodingProbe::kAnswerMilliseconds));
  int unread = 0;
  // FIONREAD counts what is still unread at the door's end of the socket. More than half the flood
  // there means the probe gave up early instead of reading without limit.
  ASSERT_EQ(::ioctl(door_fd_, FIONREAD, &unread), 0);
  EXPECT_GT(unread, 32768) << "the flood was not all read into the door";
  std::string received;
  while (fossil->Status(kCom1) & kStatusInputWaiting) received += static_cast<char>(fossil->Receive(kCom1));
  // What the probe read while it looked for answers is handed on to the door, complete and in
  // order.
  EXPECT_EQ(received, flood);
  // E2 94 80 would be the box line in UTF-8.
  EXPECT_EQ(ReadWaiting(peer_fd_).find("\xE2\x94\x80"), std::string::npos) << "taken as code page 437";
}

TEST_F(HostFossilTest, LinesThatAreToldOrWhereTheBbsConvertsSendNoProbe) {
  struct Case {
    const char* what;
    std::string kind;
    std::string options;
    std::string box_line;
  };
  const Case kCases[] = {
      {"socket, utf8", "socket", ",utf8", "\u2500"},
      {"socket, cp437", "socket", ",cp437", "\xC4"},
      {"socket, passive", "socket", ",passive", "\xC4"},
      {"raw", "raw", "", "\xC4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    waits_.emplace();
    auto fossil = OnSocketPair(c.kind, SOCK_STREAM, c.options);
    ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
    // A UTF-8 terminal, which would say so if asked.
    FakeTerminal terminal(peer_fd_, FakeTerminal::Kind::Utf8);
    EXPECT_EQ(AskAsTheKitDoes(*fossil), "\x1b[1;1R");
    const std::string shown = ShownUpTo(terminal, c.box_line.substr(c.box_line.size() - 1));
    const std::size_t first = shown.find('\x1b');
    ASSERT_NE(first, std::string::npos) << shown;
    // The kit's own request and the box line are all that was shown; a second request here would
    // be a probe.
    EXPECT_EQ(shown.substr(first), "\x1b[6n\b\b\b\b" + c.box_line);
    ClosePeer();
  }
}

TEST_F(HostFossilTest, TelnetSocketNegotiatesEscapesAndStrips) {
  auto fossil = OnSocketPair("socket");
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  // Four offers of three bytes: WILL echo, WILL suppress go-ahead, WILL binary and DO binary. The
  // s suffix is needed because the text contains zero bytes, where a plain literal would be cut
  // short.
  EXPECT_EQ(ReadWaiting(peer_fd_), "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s)
      << "the offers leave at once";
  Transmit(*fossil, "\xff\r\n");
  fossil->FlushAll();
  // A data byte 0xFF is doubled so that the far end does not take it for a command; CR LF passes
  // as it is.
  EXPECT_EQ(ReadWaiting(peer_fd_), "\xff\xff\r\n");
  // The literal is split before the "a" because \x18a would be read as one longer escape. It holds
  // DO terminal type, an "a", a carriage return with its NUL padding, and a doubled 0xFF.
  WriteAll(peer_fd_, "\xff\xfd\x18" "a\r\0\xff\xff"s);
  std::string received;
  while (fossil->Status(kCom1) & kStatusInputWaiting) received += static_cast<char>(fossil->Receive(kCom1));
  EXPECT_EQ(received, "a\r\xff");
  EXPECT_EQ(ReadWaiting(peer_fd_), "\xff\xfc\x18") << "terminal type refused";
}

TEST_F(HostFossilTest, OnlyNegotiationWaitingIsNoInput) {
  auto fossil = OnSocketPair("socket");
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  // A DO echo, then a subnegotiation running from FF FA to FF F0. The text "xterm" inside it must
  // not reach the door as keys, so Status has to give the idle value.
  WriteAll(peer_fd_, "\xff\xfd\x01\xff\xfa\x18\x00xterm\xff\xf0"s);
  EXPECT_EQ(fossil->Status(kCom1), 0x6088);
}

TEST_F(HostFossilTest, DeinitialiseFlushesAndLeavesTheDescriptorOpen) {
  auto fossil = OnSocketPair("socket");
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  // Clears the telnet offers away, so that the last comparison sees the door's own output alone.
  ReadWaiting(peer_fd_);
  Transmit(*fossil, "end");
  fossil->Deinitialise(kCom1);
  // Destroying the driver must leave the descriptor open as well, not just Deinitialise.
  fossil.reset();
  EXPECT_EQ(ReadWaiting(peer_fd_), "end");
  EXPECT_GE(::fcntl(door_fd_, F_GETFD), 0) << "the BBS's descriptor is not closed";
}

// Standard input and output swapped for a pty's slave for the length of a test.
class StdioOnPty {
 public:
  StdioOnPty() {
    EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // Keeps the real standard streams so that PutBack can return them. Standard output is flushed
    // before the swap, or text still buffered would end up on the pty.
    saved_in_ = ::dup(STDIN_FILENO);
    saved_out_ = ::dup(STDOUT_FILENO);
    ::fflush(stdout);
    ::dup2(slave_, STDIN_FILENO);
    ::dup2(slave_, STDOUT_FILENO);
  }
  ~StdioOnPty() { PutBack(); ::close(master_); ::close(slave_); }
  void PutBack() {
    // A test calls PutBack itself and the destructor calls it again; -1 marks the streams as
    // already returned.
    if (saved_in_ < 0) return;
    ::dup2(saved_in_, STDIN_FILENO);
    ::dup2(saved_out_, STDOUT_FILENO);
    ::close(saved_in_);
    ::close(saved_out_);
    saved_in_ = saved_out_ = -1;
  }
  int Master() const { return master_; }
  int Slave() const { return slave_; }

 private:
  int master_ = -1, slave_ = -1, saved_in_ = -1, saved_out_ = -1;
};

bool Canonical(int fd) {
  // Zeroed first, so a failed tcgetattr reads as "not canonical" instead of as random flags.
  termios modes{};
  ::tcgetattr(fd, &modes);
  return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
}

TEST_F(HostFossilTest, StdioOnATerminalIsSetRawAndRestored) {
  ::setenv("DOOR_COM1", "stdio", 1);
  StdioOnPty pty;
  // Results go into variables and are checked after PutBack, because a failed expectation prints
  // to standard output, which is the pty until then.
  const bool cooked_at_start = Canonical(pty.Slave());
  auto fossil = FossilFromEnvironment(*waits_);
  const bool uses_stdio = fossil->UsesStdio();
  const std::uint16_t answer = fossil->Initialise(kCom1);
  const bool cooked_while_open = Canonical(pty.Slave());
  // An answer without Enter must come through at once.
  WriteAll(pty.Master(), "\x1b[1;1R");
  std::string received;
  while (fossil->Status(kCom1) & kStatusInputWaiting) received += static_cast<char>(fossil->Receive(kCom1));
  // The lone line feed is the telling part: a terminal still processing output would turn it into
  // CR LF.
  Transmit(*fossil, "\r\nhi\n");
  fossil->FlushAll();
  const std::string shown = ReadWaiting(pty.Master());
  fossil->RestoreAll();
  const bool cooked_after = Canonical(pty.Slave());
  pty.PutBack();

  EXPECT_TRUE(cooked_at_start);
  EXPECT_TRUE(uses_stdio);
  EXPECT_EQ(answer, kFossilSignature);
  EXPECT_FALSE(cooked_while_open);
  EXPECT_EQ(received, "\x1b[1;1R") << "not echoed, not held back";
  EXPECT_EQ(shown, "\r\nhi\n") << "no output processing";
  EXPECT_TRUE(cooked_after);
}

TEST_F(HostFossilTest, SerialDeviceIsSetRawKeepsItsSpeedAndHangsUp) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The fixture closes the slave. The master is closed by the test itself, since that is the
  // hang-up it examines.
  fds_.emplace_back(slave);
  termios modes{};
  ::tcgetattr(slave, &modes);
  ::cfsetispeed(&modes, B2400);
  ::cfsetospeed(&modes, B2400);
  // Parity on and modem lines ignored are the opposite of what the driver must set, so the checks
  // below cannot pass on modes left alone.
  modes.c_cflag |= CLOCAL | PARENB;
  ::tcsetattr(slave, TCSANOW, &modes);
  // The driver opens the device by this path. The slave descriptor kept here shares the terminal's
  // modes, which makes it the window for checking them.
  const std::string device = ::ttyname(slave);
  ::setenv("DOOR_COM1", ("serial:" + device).c_str(), 1);
  auto fossil = FossilFromEnvironment(*waits_);
  ASSERT_EQ(fossil->Initialise(kCom1), kFossilSignature);
  EXPECT_EQ(std::string(fossil->DriverInfo(kCom1).identification), "Quorva host FOSSIL (serial " + device + ")");

  ::tcgetattr(slave, &modes);
  EXPECT_EQ(::cfgetospeed(&modes), static_cast<speed_t>(B2400));
  EXPECT_EQ(modes.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // CLOCAL has to be off for a modem's loss of carrier to be noticed at all.
  EXPECT_EQ(modes.c_cflag & (PARENB | CSTOPB | CLOCAL), 0u);
  EXPECT_EQ(modes.c_lflag & (ICANON | ECHO | ISIG), 0u);

  WriteAll(master, "y");
  EXPECT_EQ(fossil->Status(kCom1), 0x6188);
  EXPECT_EQ(fossil->Receive(kCom1), 'y');
  Transmit(*fossil, "\r\nok");
  fossil->FlushAll();
  EXPECT_EQ(ReadWaiting(master), "\r\nok");

  // Puts the modes back without ending the port: Status is still asked about it below.
  fossil->RestoreAll();
  ::tcgetattr(slave, &modes);
  EXPECT_NE(modes.c_cflag & CLOCAL, 0u) << "modes put back";

  ::close(master);
  EXPECT_EQ(fossil->Status(kCom1) & kStatusCarrier, 0) << "a pty's hang-up is carrier loss";
}

TEST_F(HostFossilTest, MissingSerialDeviceGivesANote) {
  ::setenv("DOOR_COM1", "serial:/nonexistent/ttyS9", 1);
  auto fossil = FossilFromEnvironment(*waits_);
  EXPECT_EQ(fossil->Initialise(kCom1), 0);
  const auto notes = fossil->TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  // The note names the path that could not be opened, which is what the sysop has to correct.
  EXPECT_NE(notes[0].find("/nonexistent/ttyS9"), std::string::npos) << notes[0];
}

}  // namespace
}  // namespace platform::host
