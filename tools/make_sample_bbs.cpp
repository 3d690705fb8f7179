// Builds the sample BBS directory from its readable source:
//   make_sample_bbs SOURCE OUTPUT_DIRECTORY
// writes OUTPUT/RA/DORINFO1.DEF, CONFIG.RA and LASTCALL.BBS, and an empty system
// log at the configured path below OUTPUT; then the same board and callers, on
// the day it runs, as the install roots of the other kinds (OUTPUT/synchronet, ...).
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ra_records.h"
#include "tools/sample_magicka.h"
#include "tools/sample_mystic.h"
#include "tools/sample_talisman.h"
#include "tools/sample_wwiv.h"
#include "bbs/local_time.h"
#include "tools/sample_calls.h"

namespace {

namespace fs = std::filesystem;

// Thrown for a bad source line, an unusable path or a failed write. It is a plain struct and not a
// std::exception, so main needs a handler of its own for it. The message leaves out the program's
// name and the source path, which main puts in front.
struct SampleError {
  std::string message;
};

// What ReadSample hands to the writers. After it returns there are exactly 12 drop file lines,
// which WriteKindDropFile relies on when it indexes the first three. The callers stay in source
// order, and that order matters: TodaysBbs treats the last one as still online.
struct Sample {
  std::vector<std::string> drop_file_lines;
  app::ConfigRecord config;
  std::vector<app::LastCallRecord> callers;
};

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  // Blank text has to leave here, since substr with npos as its start would throw
  // std::out_of_range.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Parses into 64 bits first and narrows only after the range check, so 300 for a uint8_t field is
// refused instead of wrapping to 44. The whole value must be used up: "12x" stops at the x and
// fails, and an empty value fails in from_chars.
template <typename Number>
Number ParseNumber(const std::string& value, int line_number) {
  std::int64_t parsed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  if (error != std::errc() || end != value.data() + value.size() ||
      parsed < std::numeric_limits<Number>::min() || parsed > std::numeric_limits<Number>::max()) {
    throw SampleError{"line " + std::to_string(line_number) + ": \"" + value +
                      "\" is not a number in " + std::to_string(std::numeric_limits<Number>::min()) +
                      ".." + std::to_string(std::numeric_limits<Number>::max())};
  }
  return static_cast<Number>(parsed);
}

// N counts bytes, and a value of exactly N bytes still fits. Longer text stops the build with its
// line number, so a sample field is not cut short unnoticed.
template <std::size_t N>
platform::PascalText<N> FieldText(const std::string& value, int line_number) {
  if (value.size() > N) {
    throw SampleError{"line " + std::to_string(line_number) + ": \"" + value + "\" is longer than " +
                      std::to_string(N) + " characters"};
  }
  return platform::PascalText<N>(value);
}

// Keys are matched exactly, case included, and an unknown one is an error, so a misspelt key can't
// quietly leave a field at its default.
void SetCallerField(app::LastCallRecord& caller, const std::string& key, const std::string& value,
                    int line_number) {
  if (key == "Node") {
    caller.Node = ParseNumber<std::uint8_t>(value, line_number);
  } else if (key == "Name") {
    caller.CallerName = FieldText<35>(value, line_number);
  } else if (key == "Handle") {
    caller.CallerHandle = FieldText<35>(value, line_number);
  } else if (key == "Location") {
    caller.Location = FieldText<25>(value, line_number);
  } else if (key == "Baud") {
    caller.Baud = ParseNumber<std::uint16_t>(value, line_number);
  } else if (key == "Times") {
    caller.Times = ParseNumber<std::int32_t>(value, line_number);
  } else if (key == "LogOn") {
    // Only the length is checked here. The HH:MM shape is checked by Minutes, when the calls are
    // moved to today.
    caller.LogOn = FieldText<5>(value, line_number);
  } else if (key == "LogOff") {
    caller.LogOff = FieldText<5>(value, line_number);
  } else if (key == "Hidden") {
    if (value == "yes") {
      // Sets one bit and leaves the rest of Attribute as it was; "no" changes nothing.
      caller.Attribute |= app::kHiddenCallerBit;
    } else if (value != "no") {
      throw SampleError{"line " + std::to_string(line_number) + ": Hidden is yes or no"};
    }
  } else {
    throw SampleError{"line " + std::to_string(line_number) + ": unknown caller field " + key};
  }
}

void SetConfigField(app::ConfigRecord& config, const std::string& key, const std::string& value,
                    int line_number) {
  if (key == "BoardName") {
    config.BoardName = FieldText<115>(value, line_number);
  } else if (key == "OperatorName") {
    config.OperatorName = FieldText<35>(value, line_number);
  } else if (key == "SystemLogPath") {
    config.SystemLogPath = FieldText<255>(value, line_number);
  } else {
    throw SampleError{"line " + std::to_string(line_number) + ": unknown config field " + key};
  }
}

// Reads line by line, with `section` remembering the last heading and so deciding how a line is
// understood: as it stands in [dropfile], as Key = value in [config] and [caller]. The checks on
// the whole sample come after the loop, when all the sections have been seen.
Sample ReadSample(const fs::path& source) {
  std::ifstream in(source, std::ios::binary);
  if (!in) throw SampleError{"cannot open " + source.string()};
  Sample sample;
  std::string section;
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trim(line);
    // This holds in [dropfile] too, so a blank line there is skipped and not counted; an empty
    // drop file line has to be written as <empty>.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (trimmed.front() == '[' && trimmed.back() == ']') {
      section = trimmed.substr(1, trimmed.size() - 2);
      if (section == "caller") {
        // Each [caller] heading starts a new record, and the keys below it go to callers.back().
        // That section can't be current without this line having run, so back() has a record to
        // return.
        sample.callers.emplace_back();
      } else if (section != "dropfile" && section != "config") {
        throw SampleError{"line " + std::to_string(line_number) + ": unknown section " + trimmed};
      }
      continue;
    }
    if (section == "dropfile") {
      sample.drop_file_lines.push_back(trimmed == "<empty>" ? std::string() : trimmed);
      continue;
    }
    // The first equals sign splits the line, so a value may hold others: "BoardName = A=B" gives
    // "A=B".
    const auto equals = trimmed.find('=');
    if (section.empty() || equals == std::string::npos) {
      throw SampleError{"line " + std::to_string(line_number) + ": expected Key = value in a section"};
    }
    const std::string key = Trim(std::string_view(trimmed).substr(0, equals));
    const std::string value = Trim(std::string_view(trimmed).substr(equals + 1));
    if (section == "config") {
      SetConfigField(sample.config, key, value, line_number);
    } else {
      SetCallerField(sample.callers.back(), key, value, line_number);
    }
  }
  if (sample.drop_file_lines.size() != 12) {
    throw SampleError{"the drop file needs 12 lines, the source gives " +
                      std::to_string(sample.drop_file_lines.size())};
  }
  if (sample.config.SystemLogPath.Empty()) throw SampleError{"no SystemLogPath in [config]"};
  return sample;
}

// Replaces what the file held; empty bytes leave an empty file, as the system log needs. A failed
// open also sets the stream's failure state, so the one check after the write covers both. No
// directory is made here: the caller must have done so.
void WriteBytes(const fs::path& file, std::span<const std::uint8_t> bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw SampleError{"cannot write " + file.string()};
}

void WriteSample(const Sample& sample, const fs::path& output) {
  const fs::path bbs = output / "RA";
  fs::create_directories(bbs);

  std::string drop_file;
  for (const std::string& line : sample.drop_file_lines) drop_file += line + "\r\n";
  WriteBytes(bbs / "DORINFO1.DEF",
             std::span(reinterpret_cast<const std::uint8_t*>(drop_file.data()), drop_file.size()));

  WriteBytes(bbs / "CONFIG.RA", app::EncodeConfig(sample.config));

  // The records go one after another in source order, with no header or count before them.
  std::vector<std::uint8_t> last_calls;
  for (const app::LastCallRecord& caller : sample.callers) {
    const auto record = app::EncodeLastCall(caller);
    last_calls.insert(last_calls.end(), record.begin(), record.end());
  }
  WriteBytes(bbs / "LASTCALL.BBS", last_calls);

  // The log path is DOS-style and relative to the directory the door starts in.
  std::string log_path(sample.config.SystemLogPath.View());
  // Done before the path is checked, so that "\LOGS\RA.LOG" shows up as starting with a slash and
  // is refused like any absolute path.
  for (char& c : log_path) {
    if (c == '\\') c = '/';
  }
  // Appending an absolute path would replace `output` altogether, so nothing may be created from
  // `log` until the check below has passed. That check looks for two dots anywhere, so a name such
  // as "A..LOG" is refused as well.
  const fs::path log = output / log_path;
  if (log_path.empty() || log_path.front() == '/' || log_path.find(':') != std::string::npos ||
      log_path.find("..") != std::string::npos) {
    throw SampleError{"SystemLogPath must be relative and stay inside the sample: " + log_path};
  }
  fs::create_directories(log.parent_path());
  WriteBytes(log, {});
}

constexpr int kMinutesADay = 24 * 60;

// Minutes since midnight: "13:45" gives 13 * 60 + 45 = 825. An empty time is refused by the length
// check.
int Minutes(const platform::PascalText<5>& clock) {
  const std::string_view text = clock.View();
  if (text.size() != 5 || text[2] != ':') throw SampleError{"a log-on or log-off time is not HH:MM: " + std::string(text)};
  return ((text[0] - '0') * 10 + (text[1] - '0')) * 60 + (text[3] - '0') * 10 + (text[4] - '0');
}

// The RemoteAccess sample's callers as calls of today, before the moment the
// tool runs: their clock times span a whole day, so each is put as far into
// the part of today gone by as it was into its day (a morning's run lists no
// log-on later than now). The last is still online.
sample::Bbs TodaysBbs(const Sample& ra) {
  sample::Bbs bbs;
  bbs.board = std::string(ra.config.BoardName.View());
  bbs.sysop = std::string(ra.config.OperatorName.View());
  bbs.drop_file_lines = ra.drop_file_lines;
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  bbs::LocalTime today = bbs::ToLocal(now);
  // Midnight is found by clearing the clock part of the local time and converting back, so it is
  // the start of the local day, not the UTC one.
  today.hour = today.minute = today.second = 0;
  bbs.midnight = bbs::FromLocal(today);
  const auto minutes_gone = static_cast<int>((now - bbs.midnight) / 60);
  // At 06:00, 360 minutes are gone, so a log-on at 20:00 (1200) becomes 1200 * 360 / 1440 = 300,
  // or 05:00. The division rounds down, so a minute within the day doesn't land later than now.
  const auto into_today = [minutes_gone](int minute) {
    return static_cast<int>(std::int64_t{minute} * minutes_gone / kMinutesADay);
  };
  for (const app::LastCallRecord& record : ra.callers) {
    sample::Call call;
    call.name = std::string(record.CallerName.View());
    call.handle = std::string(record.CallerHandle.View());
    call.location = std::string(record.Location.View());
    call.node = record.Node;
    call.rate = record.Baud;
    call.times = record.Times;
    const int log_on = Minutes(record.LogOn);
    call.log_on_minute = into_today(log_on);
    // The call keeps its real length, unscaled, but ends no later than now. At noon (720) a call
    // from 23:00 to 23:40 starts at 690 and would end at 730, so it ends at 720. A log-off earlier
    // on the clock than the log-on counts as length 0.
    call.log_off_minute = std::min(call.log_on_minute + std::max(Minutes(record.LogOff) - log_on, 0), minutes_gone);
    call.hidden = record.Hidden();
    bbs.calls.push_back(call);
  }
  // -1 can't be a minute of the day, so it can mark the call as still going on. The check is
  // needed because back() on an empty vector is undefined.
  if (!bbs.calls.empty()) bbs.calls.back().log_off_minute = -1;
  return bbs;
}

// The drop file a door of that root gets, so that it starts there as a local
// session: the sample's lines under that BBS's own board and sysop names.
void WriteKindDropFile(const Sample& ra, const fs::path& root, const std::string& board, const std::string& sysop_first,
                       const std::string& sysop_last) {
  // A copy, so that the next root starts from the sample's own lines again.
  std::vector<std::string> lines = ra.drop_file_lines;
  lines[0] = board;
  lines[1] = sysop_first;
  lines[2] = sysop_last;
  std::string drop_file;
  for (const std::string& line : lines) drop_file += line + "\r\n";
  WriteBytes(root / "DORINFO1.DEF",
             std::span(reinterpret_cast<const std::uint8_t*>(drop_file.data()), drop_file.size()));
}

// The first two kinds get the sample's callers and drop file lines through `bbs`; the other four
// get only the time, and their drop files are written in the loop at the end. That loop comes last
// because WriteBytes needs each root to exist.
void WriteOtherKinds(const Sample& ra, const fs::path& output) {
  const sample::Bbs bbs = TodaysBbs(ra);
  sample::WriteSynchronetSample(bbs, output / "synchronet");
  sample::WriteEnigmaSample(bbs, output / "enigma");
  // These four keep only what their BBS keeps, with callers of their own, dated
  // around the moment the builder runs.
  const std::int64_t now = std::time(nullptr);
  tools::WriteTalismanSample(output / "talisman", now);
  tools::WriteMysticSample(output / "mystic", now);
  tools::WriteWwivSample(output / "wwiv", now);
  tools::WriteMagickaSample(output / "magicka", now);
  // The first of each pair must match the directory name given to that kind's writer above.
  const std::pair<const char*, const char*> kBoards[] = {{"talisman", "Talisman Sample BBS"},
                                                         {"mystic", "Mystic Sample BBS"},
                                                         {"wwiv", "WWIV Sample BBS"},
                                                         {"magicka", "Magicka Sample BBS"}};
  for (const auto& [root, board] : kBoards) WriteKindDropFile(ra, output / root, board, "Halvard", "Berg");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_sample_bbs SOURCE OUTPUT_DIRECTORY\n";
    return 2;
  }
  try {
    // The source is read and checked in full before anything is written, so a mistake found here
    // leaves the output untouched.
    const Sample sample = ReadSample(argv[1]);
    WriteSample(sample, argv[2]);
    WriteOtherKinds(sample, argv[2]);
  } catch (const SampleError& error) {
    std::cerr << "make_sample_bbs: " << argv[1] << ": " << error.message << "\n";
    return 1;
  } catch (const fs::filesystem_error& error) {
    // filesystem_error derives from std::runtime_error, so its handler must come before the
    // general one or it would not be reached.
    std::cerr << "make_sample_bbs: " << error.what() << "\n";
    return 1;
  } catch (const std::runtime_error& error) {
    std::cerr << "make_sample_bbs: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
