// Tests of the host clock.
#include "platform/host/host_clock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include "platform/host/wait_set.h"

namespace platform::host {
namespace {

void IgnoreAlarm(int) {}

TEST(HostClockTest, DelaySleepsTheWholeTimeThroughSignals) {
  HostClock clock;
  int before_wait_runs = 0;
  AddBeforeWait([&] { ++before_wait_runs; });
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
  ResetWaitSet();
  EXPECT_GE(elapsed, 60);
  EXPECT_EQ(before_wait_runs, 1) << "output and screen leave before the sleep";
}

TEST(HostClockTest, DateAndTimeAreTheLocalWallClock) {
  HostClock clock;
  const std::time_t first = std::time(nullptr);
  const DosDate date = clock.Date();
  const DosTime time = clock.Time();
  const std::time_t last = std::time(nullptr);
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

}  // namespace
}  // namespace platform::host
