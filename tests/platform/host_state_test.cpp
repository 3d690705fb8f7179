// Tests that the host's process-wide state is put back when its owner ends and never outlives it.
#include "platform/host/host_state.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace platform::host {
namespace {

// Every signal the door answers differently from the default.
constexpr int kDoorSignals[] = {SIGHUP,  SIGTERM, SIGPIPE, SIGXFSZ, SIGINT,    SIGQUIT, SIGSEGV, SIGABRT,
                                SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,    SIGXCPU, SIGALRM, SIGUSR1,
                                SIGUSR2, SIGPROF, SIGPOLL, SIGPWR,  SIGVTALRM, SIGSTKFLT, SIGWINCH, SIGTSTP,
                                SIGCONT};

void Marker(int) {}

std::int64_t NowMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

struct sigaction Current(int signal_number) {
  struct sigaction action {};
  ::sigaction(signal_number, nullptr, &action);
  return action;
}

// The test process's own dispositions, put back whatever a case does.
class HostStateTest : public ::testing::Test {
 protected:
  HostStateTest() {
    for (std::size_t i = 0; i < std::size(kDoorSignals); ++i) saved_[i] = Current(kDoorSignals[i]);
  }
  ~HostStateTest() override {
    for (std::size_t i = 0; i < std::size(kDoorSignals); ++i) ::sigaction(kDoorSignals[i], &saved_[i], nullptr);
  }

  struct sigaction saved_[std::size(kDoorSignals)] {};
};

TEST_F(HostStateTest, EveryDispositionIsAsItWasFoundOnceTheOwnerEnds) {
  // A disposition no door would choose: its handler, flags and mask must all come back.
  struct sigaction found {};
  found.sa_handler = Marker;
  sigemptyset(&found.sa_mask);
  sigaddset(&found.sa_mask, SIGUSR2);
  found.sa_flags = SA_RESTART;
  for (const int signal_number : kDoorSignals) ::sigaction(signal_number, &found, nullptr);
  {
    HostState host;
    for (const int signal_number : kDoorSignals) {
      SCOPED_TRACE(strsignal(signal_number));
      EXPECT_NE(Current(signal_number).sa_handler, &Marker) << "the door answers it while the owner lives";
    }
  }
  for (const int signal_number : kDoorSignals) {
    SCOPED_TRACE(strsignal(signal_number));
    const struct sigaction after = Current(signal_number);
    EXPECT_EQ(after.sa_handler, &Marker);
    EXPECT_NE(after.sa_flags & SA_RESTART, 0);
    EXPECT_EQ(sigismember(&after.sa_mask, SIGUSR2), 1);
  }
}

TEST_F(HostStateTest, TwoOwnersInSequenceShareNothing) {
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::write(input[1], "k", 1), 1);  // readable for the whole test
  int first_actions = 0;
  {
    HostState first;
    first.Waits().Watch(input[0]);
    first.Waits().AddBeforeWait([&] { ++first_actions; });
    ::raise(SIGHUP);
    EXPECT_TRUE(HangupSignalled());
  }
  EXPECT_FALSE(HangupSignalled()) << "the flag ends with its owner";
  {
    HostState second;
    EXPECT_FALSE(HangupSignalled());
    // Neither the first's hangup nor its readable input may end this wait early.
    const std::int64_t start = NowMilliseconds();
    second.Waits().WaitForInputUntil(start + 100);
    EXPECT_GE(NowMilliseconds() - start, 100);
    // Its own hangup still wakes it at once.
    ::raise(SIGTERM);
    const std::int64_t signalled = NowMilliseconds();
    second.Waits().WaitForInputUntil(signalled + 5'000);
    EXPECT_LT(NowMilliseconds() - signalled, 1'000);
  }
  EXPECT_EQ(first_actions, 0) << "the first's actions ended with it";
  ::close(input[0]);
  ::close(input[1]);
}

TEST_F(HostStateTest, ASecondOwnerWhileOneLivesIsRefusedAndHarmsNothing) {
  HostState first;
  const auto hangup_handler = Current(SIGHUP).sa_handler;
  EXPECT_THROW(HostState second, std::logic_error);
  EXPECT_EQ(Current(SIGHUP).sa_handler, hangup_handler);
  ::raise(SIGHUP);
  EXPECT_TRUE(HangupSignalled());
}

}  // namespace
}  // namespace platform::host
