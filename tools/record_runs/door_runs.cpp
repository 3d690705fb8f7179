// Door runs: a BBS directory written for each case, the door run to its end on
// the simulated platform, with scripted keys, probe answers and carrier drops.
#include "tools/record_runs/door_runs.h"

#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/entry.h"
#include "app/ra_records.h"
#include "drop/drop_file.h"
#include "kit/door_session.h"
#include "platform/services.h"

namespace record_runs {

namespace {

// The order of the random draws fixes every hostile case's bytes: each value is
// drawn in its own statement, never two in one call's arguments.
using Random = std::mt19937;

constexpr std::uint32_t kDoorRunsSeed = 20261225;
// Virtual milliseconds between the sysop's keys, and when the caller's keys arrive.
constexpr std::int64_t kKeyIntervalMs = 10'000;
constexpr std::int64_t kRemoteKeysAtMs = 4'000;
constexpr std::int64_t kProbeAnswerDelayMs = 5;

// A DOS-style name below the case's directory, as the door's file layer takes it.
constexpr const char* kDoor32Name = "BBS\\DOOR32.SYS";

struct DoorCase {
  std::string name;
  std::string dropfile;               // DORINFO1.DEF's bytes; empty: none written
  bool door32 = false;                // `dropfile` is DOOR32.SYS, read and chosen as start-up does
  bool line_given = false;            // a line given to the door, as --line does on the host
  std::string config;                 // CONFIG.RA's bytes
  std::string lastcall;               // LASTCALL.BBS's bytes
  bool probe_answer = true;           // the caller's terminal answers the cursor-position request
  bool alias = false;                 // -ALIAS
  int keys = 8;                       // local keys, one every kKeyIntervalMs
  std::int64_t drop_carrier_at = -1;  // virtual ms; below 0: the carrier stays
  std::string remote_keys;            // the caller's keys, at kRemoteKeysAtMs
};

// Bytes of every value but the drop file's line ends and Ctrl-Z, which would end
// a line or the text early; `controls` keeps the control characters.
std::string RandomText(Random& random, int length, bool controls) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    int c = static_cast<int>(random() % 256);
    if (!controls && (c < 32 || c == 127)) c = 'a' + c % 26;
    if (c == 26 || c == '\r' || c == '\n') c = 'x';
    text += static_cast<char>(c);
  }
  return text;
}

std::string Dorinfo(std::int32_t rate, int graphics, int minutes, const std::string& first, const std::string& last,
                    const std::string& com = "COM1") {
  return CrLfLines({"Test BBS", "Sam", "Sysop", com, std::to_string(rate) + " BAUD", "", first, last, "Testville",
                    std::to_string(graphics), "100", std::to_string(minutes)});
}

std::string Door32Sys(int comm_type, std::int32_t rate, int emulation, int minutes, const std::string& name,
                      const std::string& handle) {
  return CrLfLines({std::to_string(comm_type), "5", std::to_string(rate), "Door32 Test Board", "7", name, handle, "100",
                    std::to_string(minutes), std::to_string(emulation), "1"});
}

std::string Config(const std::string& board, const std::string& sysop) {
  app::ConfigRecord config;
  config.BoardName = board;
  config.OperatorName = sysop;
  config.SystemLogPath = "RA.LOG";
  const auto bytes = app::EncodeConfig(config);
  return std::string(bytes.begin(), bytes.end());
}

app::LastCallRecord LastCall(Random& random, int index, bool hostile) {
  static constexpr std::uint16_t kBauds[] = {0, 300, 2400, 14400, 28800, 33600, 65535};
  app::LastCallRecord record;
  record.Node = static_cast<std::uint8_t>(1 + random() % 9);
  if (hostile) {
    const int name_length = static_cast<int>(random() % 40);
    record.CallerName = RandomText(random, name_length, true);
    const int handle_length = static_cast<int>(random() % 40);
    record.CallerHandle = RandomText(random, handle_length, true);
    const int location_length = static_cast<int>(random() % 30);
    record.Location = RandomText(random, location_length, true);
  } else {
    record.CallerName = "Caller " + std::to_string(index + 1);
    record.CallerHandle = "Handle" + std::to_string(index);
    record.Location = "Place " + std::to_string(index);
  }
  record.Baud = kBauds[random() % 7];
  record.Times = static_cast<std::int32_t>(random() % 5 == 0 ? 1 : random() % 100000);
  record.LogOn = "10:0" + std::to_string(random() % 10);
  record.LogOff = "11:" + std::to_string(10 + random() % 50);
  return record;
}

std::string LastCalls(Random& random, int count, bool hostile) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const auto record = app::EncodeLastCall(LastCall(random, i, hostile));
    bytes.append(record.begin(), record.end());
  }
  return bytes;
}

// The BBS directory as the BBS leaves it for the door.
void WriteBbsDirectory(const fs::path& directory, const DoorCase& door_case) {
  if (!door_case.dropfile.empty()) {
    WriteBytes(directory / "BBS" / (door_case.door32 ? "DOOR32.SYS" : "DORINFO1.DEF"), door_case.dropfile);
  }
  WriteBytes(directory / "BBS/CONFIG.RA", door_case.config);
  WriteBytes(directory / "BBS/LASTCALL.BBS", door_case.lastcall);
  WriteBytes(directory / "RA.LOG", "");
}

void ScriptTheCaller(platform::SimPlatform& sim, const DoorCase& door_case) {
  if (door_case.probe_answer) sim.fossil.ReceiveAt(sim.clock.Now() + kProbeAnswerDelayMs, "\x1b[1;1R");
  for (int i = 1; i <= door_case.keys; ++i) sim.keyboard.PressAt(kKeyIntervalMs * i, ' ');
  if (!door_case.remote_keys.empty()) sim.fossil.ReceiveAt(kRemoteKeysAtMs, door_case.remote_keys);
  if (door_case.drop_carrier_at >= 0) sim.fossil.DropCarrierAt(door_case.drop_carrier_at);
  sim.process.arguments = {"BBS"};
  if (door_case.alias) sim.process.arguments.push_back("-ALIAS");
}

// DORINFO1.DEF the door finds itself, as with no drop file from start-up;
// DOOR32.SYS as start-up hands it over: read once, chosen.
void RunTheDoor(const DoorCase& door_case) {
  if (!door_case.door32) app::Main();
  drop::DropFile drop_file = drop::ReadDropFile(drop::Format::Door32, kDoor32Name);
  drop_file.chosen = true;
  drop_file.line_given = door_case.line_given;
  app::Main(std::move(drop_file));
}

void RecordDoorCase(const Places& places, const DoorCase& door_case) {
  const fs::path directory = EnterScratchDirectory(places, door_case.name);
  WriteBbsDirectory(directory, door_case);
  platform::SimPlatform sim;
  kit::DoorSession = {};
  app::State = app::AppState{};
  platform::Installed() = sim.Services();
  ScriptTheCaller(sim, door_case);
  const Ending ending = RunToExit([&] { RunTheDoor(door_case); });
  Recording recording = Observe(sim);
  recording.log = ReadBytes(directory / "RA.LOG");
  recording.exit = std::to_string(ending.code) + "|" + ending.message + "|" + std::to_string(sim.clock.Now());
  platform::Installed() = {};
  app::State = app::AppState{};
  fs::current_path(places.work);
  Save(places, "door", door_case.name, recording);
}

void RecordModesRatesAndPages(const Places& places, Random& random) {
  const int modes[] = {0, 1, 2, 3, 9};
  const int rates[] = {0, 2400, 38400};
  const int counts[] = {0, 1, 12, 13, 25, 40};
  int case_number = 0;
  for (int mode : modes) {
    for (int rate : rates) {
      for (int count : counts) {
        DoorCase door_case;
        door_case.name = "m" + std::to_string(mode) + "_r" + std::to_string(rate) + "_n" + std::to_string(count);
        door_case.dropfile = Dorinfo(rate, mode, 60, "JANE", "DOE");
        door_case.config = Config("Test Board", "Sam Sysop");
        door_case.lastcall = LastCalls(random, count, false);
        door_case.alias = case_number % 3 == 0;
        RecordDoorCase(places, door_case);
        ++case_number;
      }
    }
  }
}

void RecordNoProbeAnswer(const Places& places, Random& random) {
  for (int mode : {0, 1, 2, 3, 9}) {
    DoorCase door_case;
    door_case.name = "noprobe_m" + std::to_string(mode);
    door_case.dropfile = Dorinfo(2400, mode, 60, "JOE", "SMITH");
    door_case.config = Config("Board", "Sysop");
    door_case.lastcall = LastCalls(random, 5, false);
    door_case.probe_answer = false;
    RecordDoorCase(places, door_case);
  }
}

// Random names in the drop file, the configuration and the records; few keys,
// carrier drops and the caller's own keys in turn.
void RecordHostile(const Places& places, Random& random) {
  for (int i = 0; i < 12; ++i) {
    DoorCase door_case;
    door_case.name = "hostile_" + std::to_string(i);
    const std::string last_name = RandomText(random, 12, false);
    const std::string first_name = RandomText(random, 12, false);
    door_case.dropfile = Dorinfo(i % 2 ? 2400 : 0, i % 3, 1 + i * 7, first_name, last_name);
    const int sysop_length = static_cast<int>(random() % 40);
    const std::string sysop = RandomText(random, sysop_length, true);
    const int board_length = static_cast<int>(random() % 80);
    const std::string board = RandomText(random, board_length, true);
    door_case.config = Config(board, sysop);
    const int record_count = static_cast<int>(random() % 30);
    door_case.lastcall = LastCalls(random, record_count, true);
    door_case.keys = i % 2 ? static_cast<int>(random() % 4) : 8;
    if (i % 4 == 1) door_case.drop_carrier_at = 3000 + 5000 * i;
    if (i % 4 == 2) door_case.remote_keys = "  \r";
    door_case.alias = i % 2 == 0;
    RecordDoorCase(places, door_case);
  }
}

void RecordTimeLimits(const Places& places, Random& random) {
  for (int minutes : {0, 1, 2, 3}) {
    DoorCase door_case;
    door_case.name = "timelimit_" + std::to_string(minutes);
    door_case.dropfile = Dorinfo(2400, 1, minutes, "TIME", "LIMIT");
    door_case.config = Config("Board", "Sysop");
    door_case.lastcall = LastCalls(random, 30, false);
    door_case.keys = 0;
    RecordDoorCase(places, door_case);
  }
}

void RecordOddDropFiles(const Places& places, Random& random) {
  struct OddFile {
    const char* name;
    std::string bytes;  // empty: none written
    int record_count;
  };
  const OddFile odd_files[] = {
      {"nodropfile", "", 15},
      {"short_dropfile", "Only\r\nthree\r\nlines\r\n", 3},
      {"long_line_dropfile", std::string(5000, 'x') + "\r\n", 3},
  };
  for (const OddFile& odd_file : odd_files) {
    DoorCase door_case;
    door_case.name = odd_file.name;
    door_case.dropfile = odd_file.bytes;
    door_case.config = Config("Board", "Sysop");
    door_case.lastcall = LastCalls(random, odd_file.record_count, false);
    RecordDoorCase(places, door_case);
  }
  for (const std::string com : {"COM0", "COM2", "COM9", "COMX", "", "COM12"}) {
    DoorCase door_case;
    door_case.name = "com_" + com;
    door_case.dropfile = Dorinfo(2400, 1, 30, "A", "B", com);
    door_case.config = Config("Board", "Sysop");
    door_case.lastcall = LastCalls(random, 2, false);
    RecordDoorCase(places, door_case);
  }
}

// DOOR32.SYS: local and telnet, each emulation, no rate with and without a line given.
void RecordDoor32(const Places& places, Random& random) {
  struct Door32Case {
    const char* name;
    int comm_type;
    std::int32_t rate;
    int emulation;
    bool line_given;
  };
  const Door32Case cases[] = {
      {"door32_local", 0, 0, 1, false},           {"door32_telnet_ascii", 2, 38400, 0, false},
      {"door32_telnet_ansi", 2, 38400, 1, false}, {"door32_telnet_avatar", 2, 38400, 2, false},
      {"door32_telnet_rip", 2, 57600, 3, false},  {"door32_telnet_odd_emulation", 2, 2400, 7, false},
      {"door32_no_rate", 2, 0, 1, false},         {"door32_no_rate_line_given", 2, 0, 1, true},
      {"door32_local_line_given", 0, 0, 2, true},
  };
  for (const Door32Case& c : cases) {
    DoorCase door_case;
    door_case.name = c.name;
    door_case.dropfile = Door32Sys(c.comm_type, c.rate, c.emulation, 45, "jane doe", "JD");
    door_case.door32 = true;
    door_case.line_given = c.line_given;
    door_case.config = Config("Board", "Sysop");
    door_case.lastcall = LastCalls(random, 14, false);
    door_case.alias = c.emulation == 2;
    RecordDoorCase(places, door_case);
  }
}

}  // namespace

void RecordDoorRuns(const Places& places) {
  Random random(kDoorRunsSeed);
  RecordModesRatesAndPages(places, random);
  RecordNoProbeAnswer(places, random);
  RecordHostile(places, random);
  RecordTimeLimits(places, random);
  RecordOddDropFiles(places, random);
  RecordDoor32(places, random);
}

}  // namespace record_runs
