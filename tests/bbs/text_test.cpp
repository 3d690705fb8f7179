/*
 * Checks the conversion of UTF-8 text to code page 437 and the local-time helpers against fixed
 * Unix times. Both time tests set TZ for the whole process and call tzset after each change so
 * that the C library takes up the new zone. They unset it again at the end, or later tests in the
 * same binary would run in the wrong zone.
 */
#include "bbs/text.h"

#include <gtest/gtest.h>

#include <string>

#include "bbs/local_time.h"

namespace bbs {
namespace {

TEST(Utf8ToCp437, TakesWhatCodePage437HasAndMarksTheRest) {
  struct Case {
    std::string utf8;
    std::string cp437;
  } const cases[] = {
      {"Plain ASCII", "Plain ASCII"},
      {"Fran\xC3\xA7ois M\xC3\xBCller", "Fran\x87ois M\x81ller"},
      {"\xE2\x96\x88 block", "\xDB block"},
      {"Zo\xC3\xAB \xE2\x82\xAC 5", "Zo\x89 ? 5"},      // the euro sign is not in CP437
      {"\xF0\x9F\x98\x80!", "?!"},                       // nor is an emoji
      {"bad \xC3 lead", "bad ? lead"},                   // a cut sequence
      {"over\xC0\xAFlong", "over??long"},                // an overlong slash
      {"\xED\xA0\x80", "???"},                           // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8).String(), c.cp437) << c.utf8;
}

TEST(Utf8ToCp437, CutsAt255Bytes) {
  EXPECT_EQ(Utf8ToCp437(std::string(300, 'x')).Length(), 255);
}

TEST(LocalTime, TodayFollowsTheTimeZone) {
  // 2026-12-25 23:30 UTC is the 26th in Berlin and still the 25th in New York.
  const std::int64_t late = 1798241400;
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  EXPECT_EQ(ToLocal(late).day, 26);
  EXPECT_EQ(ClockText(ToLocal(late)).String(), "00:30");
  setenv("TZ", "America/New_York", 1);
  tzset();
  EXPECT_EQ(ToLocal(late).day, 25);
  EXPECT_EQ(ClockText(ToLocal(late)).String(), "18:30");
  // In New York, 18:30 less 18 hours is 00:30 on the same day, and 18:30 plus 6 hours is 00:30 on
  // the 26th.
  EXPECT_TRUE(SameLocalDay(late, late - 18 * 3600));
  EXPECT_FALSE(SameLocalDay(late, late + 6 * 3600));
  unsetenv("TZ");
  tzset();
}

TEST(LocalTime, ADayRunsFromLocalMidnightToTheNextOnClockChangesToo) {
  struct Case {
    const char* what;
    std::int64_t midnight;  // Unix seconds of the day's local 00:00
    int hours;
  };
  const Case kCases[] = {
      {"2026-03-29, clocks forward", 1774738800, 23},
      {"2026-10-25, clocks back", 1792879200, 25},
      {"2026-12-31, into the next year", 1798758000 - 86400, 24},
  };
  // The rule is spelled out, so no zone database is needed: forward on March's last Sunday, back
  // on October's at 03:00.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::pair<std::int64_t, std::int64_t> day = {c.midnight, c.midnight + c.hours * 3600};
    // The end is exclusive, so the day's last second is one before it.
    for (const std::int64_t now : {c.midnight, c.midnight + 11 * 3600, day.second - 1}) {
      EXPECT_EQ(LocalDayBounds(now), day) << now;
    }
  }
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace bbs
