// Each store read while its BBS writes it the way that BBS does: the reader
// returns a list of one moment of the file and ends.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bbs/magicka_store.h"
#include "bbs/mystic_store.h"
#include "bbs/talisman_store.h"
#include "bbs/wwiv_store.h"
#include "tests/bbs/store_test_support.h"
#include "tools/store_records.h"

namespace bbs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kNow = AtUtc(23, 0);
// The BBS's writes of one change come apart by this much, so that a reader
// that does not wait for the file to settle reads it half changed.
constexpr auto kBetweenWrites = 100us;
// Far more often than any BBS logs a caller on.
constexpr auto kBetweenChanges = 10ms;
// Of 60 reads during rewrites, a reader that takes its first read sees 9 to 49
// half written. One that waits for the file to settle sees one at most on an
// idle machine; only a writer stalled half way for longer than the reader's
// pause is read half written, which a loaded machine (a parallel test run
// beside a sanitizer build) does now and then.
constexpr int kMostHalfReads = 5;

std::string CallerName(int number) { return "C" + std::to_string(number); }

// A call's time grows with its number, all within today before kNow.
std::int64_t CallerTime(int number) { return AtUtc(0, 0) + 60 * (number % 1300); }

// The numbers of a list's handles "C<k>", or none when one is not such a name.
std::vector<int> Numbers(const std::vector<Call>& calls) {
  std::vector<int> numbers;
  for (const Call& call : calls) {
    const std::string handle = call.Handle.String();
    if (handle.size() < 2 || handle[0] != 'C') return {-1};
    numbers.push_back(std::stoi(handle.substr(1)));
  }
  return numbers;
}

bool Consecutive(const std::vector<int>& numbers) {
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    if (numbers[i] != numbers[i - 1] + 1) return false;
  }
  return numbers.empty() || numbers[0] >= 0;
}

void WriteAll(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    ASSERT_GT(written, 0);
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
}

// Runs `write_once` over and over on a thread while the store is read `reads`
// times; every read is checked by `check`.
void ReadWhileWriting(const std::function<void(int)>& write_once,
                      const std::function<StoreRead()>& read_store,
                      const std::function<void(const StoreRead&)>& check, int reads) {
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int generation = 1; !stop; ++generation) {
      write_once(generation);
      std::this_thread::sleep_for(kBetweenChanges);
    }
  });
  // Reads spread over many of the writer's changes, at varying phases.
  for (int i = 0; i < reads; ++i) {
    check(read_store());
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + i % 4));
  }
  stop = true;
  writer.join();
}

class StoreWritersTest : public ::testing::Test {
 protected:
  ScopedTimeZone utc_{"UTC"};
  TempRoot root_;
};

tools::MysticCaller Mystic(int number) {
  tools::MysticCaller caller;
  caller.when = CallerTime(number);
  caller.call_number = number;
  caller.handle = CallerName(number);
  return caller;
}

// Mystic shifts its ten records down one in place, record by record, and puts
// the new log-on last.
TEST_F(StoreWritersTest, MysticShiftingItsRecordsInPlace) {
  tools::WriteBytes(root_.Path() / "mystic.dat", tools::EncodeMysticConfig("1.10 A11", "Board", "Sysop", ""));
  std::vector<std::string> records;
  for (int number = 0; number < 10; ++number) records.push_back(tools::EncodeMysticCaller(Mystic(number)));
  std::string whole;
  for (const auto& record : records) whole += record;
  const fs::path file = root_.Path() / "data" / "callers.dat";
  tools::WriteBytes(file, whole);
  const int fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  int full_reads = 0;
  ReadWhileWriting(
      [&](int generation) {
        for (std::size_t i = 0; i + 1 < records.size(); ++i) {
          records[i] = records[i + 1];
          WriteAll(fd, records[i], static_cast<off_t>(i * kMysticCallerSize));
          std::this_thread::sleep_for(kBetweenWrites);
        }
        records.back() = tools::EncodeMysticCaller(Mystic(9 + generation));
        WriteAll(fd, records.back(), static_cast<off_t>(9 * kMysticCallerSize));
      },
      [&] { return ReadStore(OpenMysticStore, root_.Path(), kNow); },
      [&](const StoreRead& read) {
        const std::vector<int> numbers = Numbers(read.calls);
        EXPECT_TRUE(Consecutive(numbers)) << ::testing::PrintToString(numbers);
        if (!read.calls.empty()) {
          EXPECT_EQ(read.calls.size(), 10u);
          ++full_reads;
        } else {
          EXPECT_EQ(read.notes.size(), 1u);
        }
      },
      60);
  ::close(fd);
  EXPECT_GT(full_reads, 0);
}

// WWIV truncates laston.txt and writes it anew, a line at a time.
TEST_F(StoreWritersTest, WwivRewritingLastOnWhole) {
  tools::WriteBytes(root_.Path() / "config.json", tools::WwivConfigJson("Board", "Sysop", "pw"));
  const fs::path file = root_.Path() / "gfiles" / "laston.txt";
  auto lines = [](int first) {
    std::vector<std::string> text;
    for (int number = first; number < first + 8; ++number) {
      tools::WwivLogOn log_on{number, CallerName(number) + " #1", CallerTime(number), "", "", "", "TELNET", 1};
      text.push_back(tools::WwivLastOnLine(log_on));
    }
    return text;
  };
  std::string whole;
  for (const auto& line : lines(0)) whole += line;
  tools::WriteBytes(file, whole);
  int full_reads = 0;
  int partial_reads = 0;
  ReadWhileWriting(
      [&](int generation) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        off_t at = 0;
        for (const auto& line : lines(generation)) {
          WriteAll(fd, line, at);
          at += static_cast<off_t>(line.size());
          std::this_thread::sleep_for(kBetweenWrites);
        }
        ::close(fd);
      },
      [&] { return ReadStore(OpenWwivStore, root_.Path(), kNow); },
      [&](const StoreRead& read) {
        const std::vector<int> numbers = Numbers(read.calls);
        EXPECT_TRUE(Consecutive(numbers)) << ::testing::PrintToString(numbers);
        EXPECT_LE(read.calls.size(), 8u);
        if (!read.calls.empty() && read.calls.size() < 8u) ++partial_reads;
        if (read.calls.size() == 8) ++full_reads;
      },
      60);
  EXPECT_GT(full_reads, 0);
  EXPECT_LE(partial_reads, kMostHalfReads);
}

// Magicka opens last10v2.dat "wb" and writes its records one by one.
TEST_F(StoreWritersTest, MagickaRewritingLast10Whole) {
  tools::WriteMagickaUsers(root_.Path() / "users.sq3");
  tools::WriteBytes(root_.Path() / "node1" / "dorinfo1.def", tools::MagickaDorInfo("Board", "Sy", "Sop", "A", "B", "C"));
  const fs::path file = root_.Path() / "last10v2.dat";
  auto records = [](int first) {
    std::vector<std::string> bytes;
    for (int number = first; number < first + 10; ++number) {
      bytes.push_back(tools::EncodeMagickaCaller({CallerName(number), "", CallerTime(number), number + 1}, true, 8));
    }
    return bytes;
  };
  std::string whole;
  for (const auto& record : records(0)) whole += record;
  tools::WriteBytes(file, whole);
  int full_reads = 0;
  int partial_reads = 0;
  ReadWhileWriting(
      [&](int generation) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        off_t at = 0;
        for (const auto& record : records(generation)) {
          WriteAll(fd, record, at);
          at += static_cast<off_t>(record.size());
          std::this_thread::sleep_for(kBetweenWrites);
        }
        ::close(fd);
      },
      [&] { return ReadStore(OpenMagickaStore, root_.Path(), kNow); },
      [&](const StoreRead& read) {
        const std::vector<int> numbers = Numbers(read.calls);
        EXPECT_TRUE(Consecutive(numbers)) << ::testing::PrintToString(numbers);
        EXPECT_LE(read.calls.size(), 10u);
        if (!read.calls.empty() && read.calls.size() < 10u) ++partial_reads;
        for (const Call& call : read.calls) {
          EXPECT_EQ(call.Times, std::stoi(call.Handle.String().substr(1)) + 1) << "a record read whole";
        }
        if (read.calls.size() == 10) ++full_reads;
      },
      60);
  EXPECT_GT(full_reads, 0);
  EXPECT_LE(partial_reads, kMostHalfReads);
}

class TalismanWriterTest : public StoreWritersTest {
 protected:
  TalismanWriterTest() {
    tools::WriteBytes(root_.Path() / "talisman.ini", tools::TalismanIni("Board", "Sysop"));
    sqlite3_close(tools::CreateTalismanUsers(root_.Path() / "data" / "users.sqlite3"));
    sqlite3_close(tools::CreateTalismanCallLog(CallLog()));
  }
  fs::path CallLog() const { return root_.Path() / "data" / "call_log.sqlite3"; }
  sqlite3* Connect() const {
    sqlite3* database = nullptr;
    sqlite3_open(CallLog().c_str(), &database);
    sqlite3_busy_timeout(database, kTalismanBusyMilliseconds);
    return database;
  }
};

// Talisman inserts a row at log-on, updates it at log-off, and now and then
// holds the database's write lock.
TEST_F(TalismanWriterTest, TalismanInsertingAndUpdatingCalls) {
  sqlite3* writer = Connect();
  int inserted = 0;
  ReadWhileWriting(
      [&](int generation) {
        if (generation % 10 == 0) {
          tools::Exec(writer, "BEGIN EXCLUSIVE");
          std::this_thread::sleep_for(50ms);
          tools::Exec(writer, "COMMIT");
        }
        tools::Exec(writer, "BEGIN IMMEDIATE");
        const std::int64_t id = tools::AddTalismanCall(writer, CallerName(inserted), 1, CallerTime(inserted), 0);
        std::this_thread::sleep_for(1ms);
        tools::Exec(writer, "COMMIT");
        ++inserted;
        tools::Exec(writer, ("UPDATE calllog SET timeoff = timeon + 30 WHERE id = " + std::to_string(id)).c_str());
      },
      [&] { return ReadStore(OpenTalismanStore, root_.Path(), kNow); },
      [&](const StoreRead& read) {
        EXPECT_TRUE(read.notes.empty()) << read.notes.front();
        const std::vector<int> numbers = Numbers(read.calls);
        EXPECT_TRUE(Consecutive(numbers)) << ::testing::PrintToString(numbers);
        if (!numbers.empty()) {
          EXPECT_EQ(numbers.front(), 0) << "every call from the first";
        }
      },
      40);
  sqlite3_close(writer);
  EXPECT_GT(inserted, 0);
}

TEST_F(TalismanWriterTest, ALockHeldAMomentIsWaitedFor) {
  sqlite3* writer = Connect();
  tools::AddTalismanCall(writer, "Zeus", 1, CallerTime(5), 0);
  tools::Exec(writer, "BEGIN EXCLUSIVE");
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    tools::Exec(writer, "COMMIT");
  });
  const auto started = std::chrono::steady_clock::now();
  const StoreRead read = ReadStore(OpenTalismanStore, root_.Path(), kNow);
  const auto waited = std::chrono::steady_clock::now() - started;
  release.join();
  sqlite3_close(writer);
  EXPECT_GE(waited, 250ms);
  EXPECT_EQ(Handles(read.calls), std::vector<std::string>{"Zeus"});
  EXPECT_TRUE(read.notes.empty());
}

TEST_F(TalismanWriterTest, ALockHeldPastTheBusyTimeoutIsOneNoteAndNoCalls) {
  sqlite3* writer = Connect();
  tools::AddTalismanCall(writer, "Zeus", 1, CallerTime(5), 0);
  tools::Exec(writer, "BEGIN EXCLUSIVE");
  const auto started = std::chrono::steady_clock::now();
  const StoreRead read = ReadStore(OpenTalismanStore, root_.Path(), kNow);
  const auto waited = std::chrono::steady_clock::now() - started;
  tools::Exec(writer, "COMMIT");
  sqlite3_close(writer);
  EXPECT_GE(waited, std::chrono::milliseconds(kTalismanBusyMilliseconds - 200));
  EXPECT_LT(waited, std::chrono::milliseconds(kTalismanBusyMilliseconds + 2000));
  EXPECT_TRUE(read.calls.empty());
  ASSERT_EQ(read.notes.size(), 1u);
  EXPECT_NE(read.notes[0].find("locked"), std::string::npos) << read.notes[0];
}

}  // namespace
}  // namespace bbs
