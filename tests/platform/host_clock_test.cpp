// Tests of the host clock.
#include "platform/host/host_clock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/host/host_state.h"
#include "platform/host/wait_set.h"

namespace platform::host {
namespace {

void IgnoreAlarm(int) {}

TEST(HostClockTest, DelaySleepsTheWholeTimeThroughSignals) {
  WaitSet waits;
  HostClock clock(waits);
  int before_wait_runs = 0;
  waits.AddBeforeWait([&] { ++before_wait_runs; });
  // A signal in the middle of the sleep, as a resize or a child would send.
  struct sigaction alarm_action {};
  struct sigaction previous {};
  alarm_action.sa_handler = IgnoreAlarm;
  sigemptyset(&alarm_action.sa_mask);
  ::sigaction(SIGALRM, &alarm_action, &previous);
  itimerval timer{};
  timer.it_value.tv_usec = 10'000;
  ::setitimer(ITIMER_REAL, &timer, nullptr);

  const std::int64_t start = clock.MonotonicMilliseconds();
  clock.Delay(60);
  const std::int64_t elapsed = clock.MonotonicMilliseconds() - start;

  ::sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GE(elapsed, 60);
  EXPECT_EQ(before_wait_runs, 1) << "output and screen leave before the sleep";
}

TEST(HostClockTest, DelaysTimedFromOneStartKeepTheirPaceAfterALateWakeUp) {
  WaitSet waits;
  HostClock clock(waits);
  const std::int64_t start = clock.MonotonicMilliseconds();
  // A wake-up 70 ms late, as on a busy host: the step due at 40 ms has passed
  // and returns at once, the one due at 120 ms waits only what is left.
  clock.Delay(70);
  clock.DelayUntil(start + 40);
  EXPECT_LT(clock.MonotonicMilliseconds() - start, 70 + 20);
  clock.DelayUntil(start + 120);
  const std::int64_t elapsed = clock.MonotonicMilliseconds() - start;
  EXPECT_GE(elapsed, 120);
  EXPECT_LT(elapsed, 120 + 40);
}

TEST(HostClockTest, HangupOrTerminationEndsEveryDelayAtOnce) {
  struct Case {
    int signal_number;
    bool short_steps;  // a MORE prompt's 40 ms steps rather than one long delay
  };
  for (const Case c : {Case{SIGHUP, false}, Case{SIGTERM, false}, Case{SIGHUP, true}, Case{SIGTERM, true}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) + (c.short_steps ? ", short steps" : ", one delay"));
    HostState host;
    HostClock clock(host.Waits());
    // Sent while the first delay sleeps; the door is ending, so the later ones
    // do not sleep at all.
    itimerval timer{};
    timer.it_value.tv_usec = 30'000;
    struct sigaction forward {};
    struct sigaction previous {};
    static int to_send = 0;
    to_send = c.signal_number;
    forward.sa_handler = [](int) { ::kill(::getpid(), to_send); };
    sigemptyset(&forward.sa_mask);
    ::sigaction(SIGALRM, &forward, &previous);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    const std::int64_t start = clock.MonotonicMilliseconds();
    if (c.short_steps) {
      for (int step = 0; step < 125; ++step) clock.Delay(40);
    } else {
      clock.Delay(5'000);
    }
    const std::int64_t first = clock.MonotonicMilliseconds() - start;
    clock.Delay(200);
    clock.DelayUntil(clock.MonotonicMilliseconds() + 5'000);
    const std::int64_t later = clock.MonotonicMilliseconds() - start - first;
    ::sigaction(SIGALRM, &previous, nullptr);
    EXPECT_GE(first, 25);
    EXPECT_LT(first, 1'000);
    EXPECT_LT(later, 100);
  }
}

TEST(HostClockTest, DateAndTimeAreTheLocalWallClock) {
  WaitSet waits;
  HostClock clock(waits);
  // The clock the door reads, not time(): that one is the coarse clock, which
  // can still show the second before while the fine clock has moved on.
  const auto wall_seconds = [] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
  };
  const std::time_t first = wall_seconds();
  const DosDate date = clock.Date();
  const DosTime time = clock.Time();
  const std::time_t last = wall_seconds();
  tm a{}, b{};
  ::localtime_r(&first, &a);
  ::localtime_r(&last, &b);
  const auto same_day = [&](const tm& t) {
    return date.year == t.tm_year + 1900 && date.month == t.tm_mon + 1 && date.day == t.tm_mday;
  };
  EXPECT_TRUE(same_day(a) || same_day(b))
      << date.year << "-" << int{date.month} << "-" << int{date.day};
  const int seconds = time.hour * 3600 + time.minute * 60 + time.second;
  const int from = a.tm_hour * 3600 + a.tm_min * 60 + a.tm_sec;
  const int to = b.tm_hour * 3600 + b.tm_min * 60 + b.tm_sec;
  EXPECT_TRUE((seconds >= from && seconds <= to) || to < from) << seconds;
  EXPECT_LT(time.hundredths, 100);
}

TEST(HostClockTest, IdleWaitSleepsToTheMomentItIsToldAndNoFurther) {
  struct Case {
    const char* what;
    bool clocks_seen;
    std::int64_t clocks_in_ms;  // from now; -1: at once
    std::int64_t acts_in_ms;
    std::int64_t from_ms, before_ms;
  };
  const Case kCases[] = {
      {"clocks unseen: past the tick to the door's work", false, 20, 150, 150, 1'000},
      {"clocks seen: their change first", true, 20, 400, 20, 400},
      {"clocks seen, the door's work first", true, 400, 60, 60, 400},
      {"work due at once", false, 200, -1, 0, 100},
      {"a new reading to show", true, -1, 200, 0, 100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    WaitSet waits;
    HostClock clock(waits);
    clock.SetClocksSeen([&c] { return c.clocks_seen; });
    int before_wait_runs = 0;
    waits.AddBeforeWait([&] { ++before_wait_runs; });
    const std::int64_t start = clock.MonotonicMilliseconds();
    const auto moment = [start](std::int64_t in_ms) {
      return in_ms < 0 ? WakeTimes::kAtOnce : start + in_ms;
    };
    clock.IdleWaitUntil(50, WakeTimes{moment(c.clocks_in_ms), moment(c.acts_in_ms)});
    const std::int64_t elapsed = clock.MonotonicMilliseconds() - start;
    EXPECT_GE(elapsed, c.from_ms);
    EXPECT_LT(elapsed, c.before_ms);
    EXPECT_EQ(before_wait_runs, 1) << "output and screen leave before the sleep";
  }
}

TEST(HostClockTest, ALineAskedForItsCarrierKeepsIdleWaitsShort) {
  // A modem that drops DCD without hanging the tty up is noticed only when
  // asked: a door waiting for a far-off limit must still come back to ask.
  for (const bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "carrier asked" : "carrier announced by a hang-up");
    WaitSet waits;
    HostClock clock(waits);
    clock.SetCarrierAsked([asked] { return asked; });
    const std::int64_t start = clock.MonotonicMilliseconds();
    const std::int64_t acts_in_ms = HostClock::kCarrierAskMilliseconds + 400;
    clock.IdleWaitUntil(50, WakeTimes{WakeTimes::kNever, start + acts_in_ms});
    const std::int64_t elapsed = clock.MonotonicMilliseconds() - start;
    if (asked) {
      EXPECT_GE(elapsed, HostClock::kCarrierAskMilliseconds);
      EXPECT_LT(elapsed, acts_in_ms);
    } else {
      EXPECT_GE(elapsed, acts_in_ms);
    }
  }
}

TEST(HostClockTest, InputEndsALongIdleWaitAtOnce) {
  WaitSet waits;
  HostClock clock(waits);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  waits.Watch(pipe_fds[0]);
  ASSERT_EQ(::write(pipe_fds[1], "k", 1), 1);
  const std::int64_t start = clock.MonotonicMilliseconds();
  clock.IdleWaitUntil(50, WakeTimes{WakeTimes::kNever, start + 5'000});
  clock.PauseForInput(start + 5'000);
  const std::int64_t elapsed = clock.MonotonicMilliseconds() - start;
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  EXPECT_LT(elapsed, 1'000);
}

TEST(HostClockTest, AnInputThatStopsBeingWatchedEndsTheNextIdleWaitOnly) {
  // A line found gone is unwatched; the door must get a pass to test its carrier.
  WaitSet waits;
  HostClock clock(waits);
  waits.Watch(100);
  waits.Unwatch(100);
  const std::int64_t start = clock.MonotonicMilliseconds();
  clock.IdleWaitUntil(50, WakeTimes{WakeTimes::kNever, start + 5'000});
  const std::int64_t first = clock.MonotonicMilliseconds() - start;
  clock.IdleWaitUntil(50, WakeTimes{WakeTimes::kNever, clock.MonotonicMilliseconds() + 100});
  const std::int64_t second = clock.MonotonicMilliseconds() - start - first;
  EXPECT_LT(first, 1'000);
  EXPECT_GE(second, 100);
}

TEST(HostClockTest, PauseForInputLastsUntilTheMomentWithoutInput) {
  WaitSet waits;
  HostClock clock(waits);
  const std::int64_t start = clock.MonotonicMilliseconds();
  clock.PauseForInput(start + 80);
  const std::int64_t elapsed = clock.MonotonicMilliseconds() - start;
  EXPECT_GE(elapsed, 80);
  EXPECT_LT(elapsed, 1'000);
}

}  // namespace
}  // namespace platform::host
