// The floor for the MORE prompt benchmark: what any program pays to send the
// prompt's cycle to a caller, one send a step, with nothing else done. It takes
// its caller as the door does (DOOR_COM1=socket:FD), asks for and reads the
// cursor position, sends a page end that the script recognises, and then sends
// the cycle's bytes for ever, sleeping to absolute moments on CLOCK_MONOTONIC;
// it ends when the caller hangs up. Not part of the build:
//
//   mkdir -p /tmp/floor && g++ -O2 -o /tmp/floor/quorva bench/floor/more_floor.cpp
//   cp -r build/sample /tmp/floor/ && BENCH_PARTS=more python3 scripts/bench.py /tmp/floor
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main() {
  const char* setting = std::getenv("DOOR_COM1");
  const char* colon = setting != nullptr ? std::strchr(setting, ':') : nullptr;
  if (colon == nullptr) return 2;
  const int fd = std::atoi(colon + 1);
  char answer[256];
  if (send(fd, "\x1b[6n", 4, MSG_NOSIGNAL) < 0 || recv(fd, answer, sizeof answer, 0) <= 0) return 0;
  const std::string page_end = "There's 12 Callers So Far!\r\n" + std::string(33, ' ');
  send(fd, page_end.data(), page_end.size(), MSG_NOSIGNAL);

  struct Step {
    std::string bytes;
    long milliseconds;
  };
  std::vector<Step> cycle;
  for (int i = 0; i < 3; ++i) cycle.push_back({"\x1b[1;36;40m.", 40});
  const char* const kSpinner[8] = {"\x1b[1;37;40m\xb3", "\x1b[1;36;40m/",  "\x1b[0;36;40m-", "\x1b[1;34;40m\\",
                                   "\x1b[0;34;40m\xb3", "\x1b[1;37;40m/", "\x1b[1;36;40m-", "\x1b[0;36;40m\\"};
  bool first_letter = true;
  for (const char* letter : {"M", "O", "R", "E", "!", "!"}) {
    for (int s = 0; s < 8; ++s) {
      cycle.push_back({std::string(first_letter && s == 0 ? "\x1b[0;36;40m\xfa" : "") + kSpinner[s] + "\b", 20});
    }
    first_letter = false;
    cycle.push_back({std::string("\x1b[1;37;40m\xb3\b\x1b[1;34;40m") + letter, 40});
  }
  for (int i = 0; i < 3; ++i) cycle.push_back({"\x1b[1;36;40m.", 40});
  cycle.push_back({" ", 200});
  for (int i = 0; i < 15; ++i) cycle.push_back({"\b \b", 40});

  for (;;) {
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    for (const Step& step : cycle) {
      if (send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) return 0;
      due.tv_nsec += step.milliseconds * 1'000'000L;
      while (due.tv_nsec >= 1'000'000'000L) {
        due.tv_nsec -= 1'000'000'000L;
        ++due.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    }
    pollfd caller{fd, POLLIN, 0};
    if (poll(&caller, 1, 0) > 0 && recv(fd, answer, sizeof answer, MSG_DONTWAIT) == 0) return 0;
  }
}
