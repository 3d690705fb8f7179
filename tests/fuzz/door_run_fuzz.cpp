// Fuzzes a whole door run on the simulated platform: drop file, CONFIG.RA, LASTCALL.BBS, header file and the caller's bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/entry.h"
#include "app/ra_records.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Builds a scenario from the fuzzer's bytes, runs the whole door on it, then runs it again with
// the callers' texts made harmless and requires the same exit code, the same bytes sent and the
// same number of log lines. Each run gets its own scratch directory, simulated process and fresh
// application state, so a difference can come only from the texts. The checks inside Run hold for
// both runs. This cap on records also sets how many keys are scheduled.
constexpr std::size_t kMostRecords = 40;
constexpr std::int64_t kKeyEveryMs = 10'000;

// Everything that varies between runs. The harmless twin is a copy with only drop_file and
// last_calls replaced, so timing, keys and configuration stay equal.
struct Scenario {
  std::string drop_file;
  std::string config;
  std::string last_calls;
  std::string header;
  bool has_header = false;
  bool alias = false;
  bool share = false;
  bool answers_ansi = false;
  std::string caller_bytes;
  std::int64_t caller_bytes_at_ms = 0;
  // Negative means the carrier is never dropped; 0 is a real time, a drop at the very start.
  std::int64_t carrier_drop_ms = -1;
  std::string log_name;
};

struct Result {
  fuzz_support::Ending ending;
  std::string sent;
  std::string log;
};

// The log path stays a plain name in the run's own directory, so that no run
// can append to a file elsewhere.
std::string SafeLogName(std::string name) {
  // Without separators, colons and NULs the name cannot lead out of the directory; the names that
  // are empty or mean a directory are replaced on the next line.
  std::erase_if(name, [](char c) { return c == '/' || c == '\\' || c == ':' || c == '\0'; });
  return name.empty() || name == "." || name == ".." ? "RA.LOG" : name;
}

// Encodes a valid record first, then overwrites the stretch from the board name up to the log path
// with raw bytes, which lets length bytes take values the encoder would not be asked for.
std::string ConfigBytes(std::string_view names_area, const std::string& log_name, bool whole) {
  app::ConfigRecord config;
  config.SystemLogPath = log_name;
  const auto encoded = app::EncodeConfig(config);
  std::string bytes(encoded.begin(), encoded.end());
  // The board name and the sysop's name as raw bytes, length bytes included.
  const std::size_t area = app::kSystemLogPathOffset - app::kBoardNameOffset;
  // Both lengths are cut to the same value, so the record neither grows nor shrinks and the log
  // path stays at its offset. A short names_area leaves the rest of the stretch as encoded.
  bytes.replace(app::kBoardNameOffset, std::min(area, names_area.size()), names_area.substr(0, area));
  // One byte short is enough to make the record incomplete.
  if (!whole) bytes.resize(bytes.size() - 1);
  return bytes;
}

// Every control byte of the callers' texts in LASTCALL.BBS as the '?' that shows for it.
std::string WithVisibleTexts(std::string records) {
  struct Field {
    std::size_t first, end;
  };
  // Half-open ranges within one record. Bytes outside them, such as 1, 37 and 73, are left alone,
  // so the twin differs from the original only in text.
  const Field kFields[] = {{2, 37}, {38, 73}, {74, 99}, {106, 111}, {112, 117}};
  // An incomplete record at the end is left as it is. Replacing byte for byte keeps each later
  // offset valid.
  for (std::size_t at = 0; at + app::kLastCallRecordSize <= records.size(); at += app::kLastCallRecordSize) {
    for (const Field& field : kFields) {
      for (std::size_t i = at + field.first; i < at + field.end; ++i) {
        if (fuzz_support::IsControl(static_cast<unsigned char>(records[i]))) records[i] = '?';
      }
    }
  }
  return records;
}

// Splits at CR LF and leaves out the pair. A tail with no line end is not returned but makes whole
// false: "a\r\nb" gives one line, with start at 3 and the size at 4. An empty log counts as whole.
std::vector<std::string> Lines(const std::string& log, bool& whole) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(log.substr(start, end - start));
  }
  whole = start == log.size();
  return lines;
}

// Lines come in two groups, two at the start and three at the end, so a run that stops early may
// leave 0 or 2 but never part of a group.
void CheckLog(const std::string& log) {
  bool whole = false;
  const std::vector<std::string> lines = Lines(log, whole);
  fuzz_support::Require(whole, "the log ends with a whole line");
  fuzz_support::Require(lines.size() == 0 || lines.size() == 2 || lines.size() == 5, "the log holds 0, 2 or 5 lines");
  const std::string rule(79, '\xC4');
  // Compares from the seventh character on, skipping what stands before the message. The size test
  // is needed because substr throws when it starts beyond the end.
  const auto message_is = [&](std::size_t index, std::string_view message) {
    return lines[index].size() >= 6 && std::string_view(lines[index]).substr(6, message.size()) == message;
  };
  if (lines.size() >= 2) {
    fuzz_support::Require(lines[0] == rule, "the start rule is whole");
    fuzz_support::Require(message_is(1, "> Quorvane Door Excuted by "), "the start line is whole");
  }
  if (lines.size() == 5) {
    // Six characters and the 25 of the message make 31, so nothing may follow it. The start line
    // is checked only as a prefix, since more text comes after "by ".
    fuzz_support::Require(message_is(2, "> Quorvane Door Finished!") && lines[2].size() == 31, "the end line is whole");
    fuzz_support::Require(message_is(3, "> Thanks for Using QUORVA.EXE by ME (Halvering) :)"), "the thanks line is whole");
    fuzz_support::Require(lines[4] == rule, "the end rule is whole");
  }
}

Result Run(const Scenario& scenario) {
  const fuzz_support::ScratchRun scratch;
  fuzz_support::WriteFile("BBS/DORINFO1.DEF", scenario.drop_file);
  fuzz_support::WriteFile("BBS/CONFIG.RA", scenario.config);
  fuzz_support::WriteFile("BBS/LASTCALL.BBS", scenario.last_calls);
  // Created empty so that there is a file to read back even when the run logs under another name;
  // no lines is a result CheckLog accepts.
  fuzz_support::WriteFile("RA.LOG", "");
  if (scenario.has_header) fuzz_support::WriteFile("QUORVHDR.ANS", scenario.header);

  fuzz_support::FreshProcess process;
  // The state is global and would carry over from the previous run, so it is reset before the door
  // starts and again after it ends.
  app::State = app::AppState{};
  platform::SimPlatform& sim = process.sim;
  if (scenario.share) sim.probes.share_al = 0xFF;
  sim.process.arguments = {"BBS"};
  if (scenario.alias) sim.process.arguments.emplace_back("-ALIAS");
  // Keys for every prompt the longest list can show, and more.
  for (std::int64_t key = 1; key <= 2 * static_cast<std::int64_t>(kMostRecords); ++key) {
    // With 40 records this gives 80 keys, the last at 800,000 ms, so a prompt does not wait for
    // ever on a silent keyboard.
    sim.keyboard.PressAt(key * kKeyEveryMs, ' ');
  }
  // This is the form of a terminal's cursor position report, the reply an ANSI terminal gives when
  // asked where its cursor is.
  if (scenario.answers_ansi) sim.fossil.ReceiveAt(5, "\x1b[1;1R");
  if (!scenario.caller_bytes.empty()) sim.fossil.ReceiveAt(scenario.caller_bytes_at_ms, scenario.caller_bytes);
  if (scenario.carrier_drop_ms >= 0) sim.fossil.DropCarrierAt(scenario.carrier_drop_ms);

  Result result;
  result.ending = fuzz_support::RunToEnd([] { app::Main(); });
  app::State = app::AppState{};
  fuzz_support::Require(result.ending.ended, "the door ends through the process exit");
  fuzz_support::Require(result.ending.exit_code == 0 || result.ending.message.starts_with("Runtime error "),
                        "the door ends with 0 or with the I/O error exit");
  fuzz_support::Require(fuzz_support::CursorInsideWindow(sim.console), "the cursor stays inside the window");
  fuzz_support::Require(fuzz_support::SysopTerminalHoldsOnlyItsOwnCodes(sim.console),
                        "the sysop's terminal gets no code from a file");
  result.sent = sim.fossil.Sent();
  result.log = fuzz_support::ReadFile("RA.LOG");
  CheckLog(result.log);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  Scenario scenario;
  const auto flags = input.ConsumeIntegral<std::uint8_t>();
  scenario.has_header = (flags & 0x01) != 0;
  scenario.alias = (flags & 0x02) != 0;
  scenario.share = (flags & 0x04) != 0;
  // This bit and 0x10 are inverted, so flags of zero, which an empty input also gives, mean a
  // caller with ANSI and a whole CONFIG.RA.
  scenario.answers_ansi = (flags & 0x08) == 0;
  const bool whole_config = (flags & 0x10) == 0;
  const bool named_log = (flags & 0x20) != 0;
  if ((flags & 0x40) != 0) scenario.carrier_drop_ms = input.ConsumeIntegralInRange<std::int64_t>(0, 120'000);
  scenario.caller_bytes_at_ms = input.ConsumeIntegralInRange<std::int64_t>(0, 60'000);
  scenario.caller_bytes = input.ConsumeRandomLengthString(64);
  scenario.drop_file = input.ConsumeRandomLengthString(1024);
  const std::string names_area = input.ConsumeRandomLengthString(152);
  scenario.log_name = named_log ? SafeLogName(input.ConsumeRandomLengthString(16)) : "RA.LOG";
  scenario.config = ConfigBytes(names_area, scenario.log_name, whole_config);
  if (scenario.has_header) scenario.header = input.ConsumeRandomLengthString(2048);
  scenario.last_calls = input.ConsumeRemainingBytesAsString();
  // Cuts to the cap so that the scheduled keys suffice. Below it, a partial last record is kept as
  // a case to test.
  if (scenario.last_calls.size() > kMostRecords * app::kLastCallRecordSize) {
    scenario.last_calls.resize(kMostRecords * app::kLastCallRecordSize);
  }

  const Result raw = Run(scenario);
  // Even a log name full of terminal codes reaches stderr only as visible text.
  fuzz_support::Require(fuzz_support::CountEscapes(raw.ending.message) == 0, "the error line on stderr holds no ESC");
  fuzz_support::Require(fuzz_support::CountEscapes(raw.ending.hint) == 0, "the hint on stderr holds no ESC");

  // The same run with the callers' texts made harmless must look the same to the caller.
  Scenario harmless = scenario;
  // Only the name is replaced here; the rest of the drop file still steers both runs alike.
  harmless.drop_file = fuzz_support::WithPlainName(scenario.drop_file);
  harmless.last_calls = WithVisibleTexts(scenario.last_calls);
  const Result twin = Run(harmless);
  fuzz_support::Require(twin.ending.exit_code == raw.ending.exit_code, "the callers' texts do not change the end");
  fuzz_support::Require(twin.sent == raw.sent, "no byte of a caller's text reaches the caller's terminal as a code");
  bool whole = false;
  // Only the number of lines is compared, since their wording may differ with the caller's name.
  // CheckLog has already tested each log in Run, so whole is not looked at here.
  fuzz_support::Require(Lines(twin.log, whole).size() == Lines(raw.log, whole).size(),
                        "the callers' texts do not change the log");
  return 0;
}
