// Kit scenarios: a session opened, then the kit's documented calls, each
// followed in the trace by the DoorError it left.
#include "tools/record_runs/kit_runs.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>

#include "drop/drop_file.h"
#include "kit/ansi_avatar.h"
#include "kit/colour.h"
#include "kit/display_file.h"
#include "kit/door_session.h"
#include "kit/drop_file.h"
#include "kit/input.h"
#include "kit/kit_startup.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/session_encoder.h"
#include "platform/services.h"

namespace record_runs {

namespace {

// What a scenario does after KitStartup; `trace` becomes its log.
using KitBody = std::function<void(platform::SimPlatform& sim, std::string& trace)>;

// The name becomes part of each scenario's directory name, so two cases must not share one, or the
// second recording would overwrite the first.
struct ModeCase {
  const char* name;
  kit::GraphicsMode mode;
};

// The last two modes are built from raw numbers instead of named enumerators, to record what the
// kit does with such values.
constexpr ModeCase kModes[] = {
    {"plain", kit::GraphicsMode::Plain}, {"ansi", kit::GraphicsMode::Ansi}, {"avatar", kit::GraphicsMode::Avatar},
    {"other5", kit::GraphicsMode{5}},    {"other3", kit::GraphicsMode{3}},
};

// Reads the field as it stands and does not reset it, so it has to be called straight after the
// kit call it reports on. The trailing space separates the values in the trace.
std::string Error() { return std::to_string(static_cast<int>(kit::DoorSession.DoorError)) + " "; }

// A char or bool argument widens to an integer, so a key 'a' is logged as "97 " and not as a
// letter.
std::string Number(std::int64_t value) { return std::to_string(value) + " "; }

// Each scenario gets its own directory, simulation and session. The order matters: the services
// are installed before KitStartup runs, the simulation is observed while it still exists, and the
// services are taken out before it goes out of scope.
void RecordKitScenario(const Places& places, const std::string& name, const KitBody& body) {
  EnterScratchDirectory(places, "kit_" + name);
  platform::SimPlatform sim;
  // The session is one global object, so without this reset a scenario would start with the fields
  // the previous one left.
  kit::DoorSession = {};
  platform::Installed() = sim.Services();
  std::string trace;
  // The trace is captured by reference, so what was logged before the process ended is kept even
  // though the rest of the body is skipped.
  const Ending ending = RunToExit([&] {
    kit::KitStartup();
    body(sim, trace);
  });
  Recording recording = Observe(sim);
  recording.log = trace;
  // The ending's message already holds "message|hint", which makes three parts in all; a body that
  // simply returns gives "-1|".
  recording.exit = std::to_string(ending.code) + "|" + ending.message;
  platform::Installed() = {};
  // Leaves the scenario's directory. Save is not affected, because main makes places.out absolute.
  fs::current_path(places.work);
  Save(places, "kit", name, recording);
}

// The session every mode scenario starts from: opened straight, not from a drop file.
KitBody Opened(kit::GraphicsMode mode, std::int32_t rate, KitBody body) {
  // The lambda takes the body over by move, since it outlives this function's parameters.
  return [mode, rate, body = std::move(body)](platform::SimPlatform& sim, std::string& trace) {
    kit::OpenSession(1, rate, "Test Caller", "Tester", 3600, mode, 25);
    body(sim, trace);
  };
}

void Colours(platform::SimPlatform&, std::string& trace) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int colour = 0; colour < 256; ++colour) {
    kit::SetColour(static_cast<std::uint8_t>(colour));
    trace += Error();
    kit::SendText("x");
  }
  // Runs on to 19, so that values too large for four bits are recorded as well.
  for (int background = 0; background < 20; ++background) {
    kit::SetBackground(static_cast<std::uint8_t>(background));
    trace += Error();
  }
  // Blink on and off, repeats, and back to where it started.
  for (int colour : {7, 135, 128, 15, 143, 7, 7, 0, 255}) {
    // 7 to 135 and 15 to 143 differ only in bit 0x80, the blink bit; 143 to 7 drops blink and
    // brightness together, and the second 7 repeats the colour already set.
    kit::SetColour(static_cast<std::uint8_t>(colour));
    trace += Error();
  }
}

void ClearAndMove(platform::SimPlatform&, std::string& trace) {
  kit::SendText("hello");
  kit::ClearScreen();
  trace += Error();
  for (int column : {1, 5, 80, 81, 0, 255}) {
    for (int row : {1, 10, 24, 25, 0, 200}) {
      // The 36 pairs mix positions on an 80 by 25 screen counted from 1 with ones outside it, such
      // as column 81 or row 0. The star sent after each shows where the cursor really was, whether
      // or not the move was taken.
      kit::MoveCursor(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
      trace += Error();
      kit::SendText("*");
    }
  }
  kit::SendLine("line", 3);
  kit::SendRemoteOnly("remote", 2);
  kit::ClearScreen();
  // A std::string is used because looping over the bare literal would also visit its terminating
  // NUL. The lower-case letters, x and Z test what happens beyond U, D, L and R.
  for (char direction : std::string("UDLRudlrxZ")) {
    kit::MoveCursorBy(3, direction);
    trace += Error();
  }
}

// Texts heavy in escape sequences, AVATAR lead-ins and control characters.
std::string RandomCodes(std::mt19937& random) {
  std::string text;
  const int length = static_cast<int>(random() % 200);
  for (int j = 0; j < length; ++j) {
    // Kinds 0 to 5 come up about once in ten each; the other four in ten give an arbitrary byte.
    // Digits, semicolons and final letters are drawn separately, so both whole and broken
    // sequences arise.
    const int kind = static_cast<int>(random() % 10);
    if (kind == 0) {
      text += "\x1b[";
    } else if (kind == 1) {
      text += std::to_string(random() % 50);
    } else if (kind == 2) {
      text += ";";
    } else if (kind == 3) {
      text += static_cast<char>("mHJKfsuABCD"[random() % 11]);
    } else if (kind == 4) {
      text += '\x16';
    } else if (kind == 5) {
      text += static_cast<char>(random() % 32);
    } else {
      // May be any byte, NUL included, which std::string keeps like any other.
      text += static_cast<char>(random() % 256);
    }
  }
  return text;
}

void Interpreters(platform::SimPlatform&, std::string& trace) {
  // With a fixed seed and plain remainders the texts are the same on each run, as the standard
  // defines this engine's output. One more or one fewer draw anywhere shifts all the texts after
  // it.
  std::mt19937 random(7);
  for (int i = 0; i < 60; ++i) {
    const std::string codes = RandomCodes(random);
    // Up to 199 pieces of at most two bytes can make 398 bytes, hence the cut to 255; a shorter
    // text passes whole.
    const platform::Text text{std::string_view(codes).substr(0, 255)};
    if (i % 3 == 0) {
      kit::SendAnsi(text, static_cast<std::int16_t>(i % 3));
    } else if (i % 3 == 1) {
      kit::SendAvatar(text, static_cast<std::int16_t>(i % 2));
    } else {
      kit::SendText(text);
    }
    trace += Error();
  }
}

// A display file's bytes: codes, line ends, printable text; the last file of
// the set (`with_end_of_file`) also holds Ctrl-Z.
std::string RandomDisplayFile(std::mt19937& random, bool with_end_of_file) {
  std::string bytes;
  const int length = static_cast<int>(random() % 3000);
  for (int j = 0; j < length; ++j) {
    const int kind = static_cast<int>(random() % 12);
    if (kind == 0) {
      bytes += "\x1b[";
    } else if (kind == 1) {
      bytes += std::to_string(random() % 40);
    } else if (kind == 2) {
      bytes += "\r\n";
    } else if (kind == 3) {
      bytes += static_cast<char>("mHJKfsuABCD;"[random() % 12]);
    } else if (kind == 4) {
      bytes += '\x16';
    } else if (kind == 5 && with_end_of_file) {
      // Without the flag, kind 5 falls to the last branch and draws once more, so the flag also
      // alters the numbers that follow. Only the last file sets it, which leaves the others alone.
      bytes += '\x1a';
    } else {
      // Gives 32 to 255, so no control character comes from here.
      bytes += static_cast<char>(32 + random() % 224);
    }
  }
  return bytes;
}

void DisplayFiles(platform::SimPlatform&, std::string& trace) {
  std::mt19937 random(11);
  const fs::path here = fs::current_path();
  for (int f = 0; f < 8; ++f) {
    std::string bytes = RandomDisplayFile(random, f == 7);
    // Seven characters and 121 spaces make 128 bytes, the size of a SAUCE record, placed at the
    // very end of the file where such a record belongs.
    if (f == 6) bytes += "SAUCE00" + std::string(121, ' ');
    const std::string base_name = "SHOW" + std::to_string(f);
    // The bytes are the same under each extension, so differences between the recordings come from
    // how the file is shown and not from its content.
    for (const char* extension : {".ANS", ".AVT", ".ASC"}) WriteBytes(here / (base_name + extension), bytes);
    for (int kind : {0, 1, 2, 7}) {
      kit::ShowFile(platform::Text(base_name + ".ANS"), static_cast<std::uint8_t>(kind));
      trace += Error();
    }
    kit::ShowDisplayFile(platform::Text(base_name));
    trace += Error();
  }
  // Next come a name that exists with .MSG alone and one that no file has.
  WriteBytes(here / "ONLYMSG.MSG", "message text\r\n");
  kit::ShowDisplayFile(platform::Text("ONLYMSG"));
  trace += Error();
  kit::ShowDisplayFile(platform::Text("NONE"));
  trace += Error();
}

void Keys(platform::SimPlatform& sim, std::string& trace) {
  // The caller's cursor report (row 2, column 3) and the key are scheduled in advance, because the
  // calls below wait on the simulation's time and nothing else can supply input meanwhile.
  sim.fossil.ReceiveAt(100, "\x1b[2;3R");
  sim.keyboard.PressAt(5000, 'a');
  trace += Number(kit::DetectAnsi());
  trace += Number(kit::WaitKey());
  kit::PurgeInput();
  kit::FlushOutput();
  trace += Number(kit::PollKey());
  trace += Number(kit::KeyWaiting());
  // No key comes: the idle limit ends the session.
  kit::DoorSession.InactivityLimit = 70;
  trace += Number(kit::WaitKey());
}

void TimeOut(platform::SimPlatform& sim, std::string& trace) {
  // Shortens the session after opening. The first wait has a key scheduled; the second has none
  // left to return.
  kit::DoorSession.SecondsLeft = 90;
  sim.keyboard.PressAt(20000, 'k');
  trace += Number(kit::WaitKey());
  // Passes true for 0, 3, 6 and 9 and false for the other six.
  for (int i = 0; i < 10; ++i) kit::WatchPass(i % 3 == 0);
  trace += Number(kit::WaitKey());
}

void StatusRows(platform::SimPlatform&, std::string& trace) {
  for (int row : {25, 1, 10, 11, 24, 0, 26, 25}) {
    // Writes the field directly, so 0 and 26, which lie off a 25-row screen, reach the kit
    // unaltered. Row 25 comes again at the end to show whether the odd values left anything
    // behind.
    kit::DoorSession.StatusRow = static_cast<std::uint8_t>(row);
    kit::SendText("status row test\r\n");
    trace += Error();
  }
}

// After the caller answered the ANSI check, the session's codes are ANSI's,
// whatever mode it was opened in.
void AnsiUpgrade(platform::SimPlatform& sim, std::string& trace) {
  sim.fossil.ReceiveAt(100, "\x1b[1;1R");
  kit::SetColour(0x1E);
  kit::SendText("before");
  trace += Error();
  trace += Number(kit::DetectAnsi());
  trace += Number(kit::ChooseAnsi());
  trace += Number(static_cast<int>(kit::DoorSession.GraphicsMode));
  // The same colour as before the check, so the codes sent for it in the two states can be
  // compared.
  kit::SetColour(0x1E);
  trace += Error();
  kit::ClearScreen();
  kit::MoveCursor(10, 5);
  trace += Error();
  kit::SendText("after");
  kit::SendAnsi("\x1b[1;31mred\x1b[0m", 1);
  trace += Error();
  // Kept apart from the word "avatar" because a hex escape takes in all the hex digits that
  // follow, and the word's first a would become part of \x0e.
  const std::string avatar_yellow = "\x16\x01\x0e";
  kit::SendAvatar(avatar_yellow + "avatar", 1);
  trace += Error();
  kit::MoveCursorBy(2, 'U');
  trace += Error();
  kit::DoorSession.StatusRow = 25;
  kit::SendLine("status", 1);
  trace += Number(kit::ChooseAnsi());
}

void RecordModeScenarios(const Places& places) {
  const std::pair<const char*, void (*)(platform::SimPlatform&, std::string&)> bodies[] = {
      {"colours_", Colours}, {"clear_move_", ClearAndMove}, {"interp_", Interpreters}, {"files_", DisplayFiles},
      {"keys_", Keys},       {"timeout_", TimeOut},         {"status_", StatusRows},   {"ansi_upgrade_", AnsiUpgrade},
  };
  for (const ModeCase& mode : kModes) {
    for (std::int32_t rate : {0, 2400}) {
      const std::string suffix = std::string(mode.name) + "_" + std::to_string(rate);
      for (const auto& [prefix, body] : bodies) {
        // Five modes, two rates and eight bodies make 80 scenarios, with names such as
        // keys_ansi_2400.
        RecordKitScenario(places, prefix + suffix, Opened(mode.mode, rate, body));
      }
    }
  }
}

std::string SessionFields() {
  return std::string(kit::DoorSession.UserName.View()) + " " + std::string(kit::DoorSession.UserAlias.View()) + " " +
         Number(kit::DoorSession.BaudRate) + Number(kit::DoorSession.ComPort) +
         Number(static_cast<int>(kit::DoorSession.GraphicsMode)) + Number(kit::DoorSession.SecondsLeft);
}

// DORINFO1.DEF read into a session already open; then a directory without one.
void DorinfoRead(platform::SimPlatform&, std::string& trace) {
  // Written by absolute path but read back as "D1/", which works because the scenario's directory
  // is the current one.
  WriteBytes(fs::current_path() / "D1/DORINFO1.DEF", CrLfLines({"Test BBS", "Sam", "Sysop", "COM3", "9600 BAUD", "",
                                                                "mIxEd", "cAsE", "Testville", "2", "100", "45"}));
  kit::ReadDropFile(platform::Text("D1/"));
  trace += Error() + std::string(kit::DoorSession.UserName.View()) + " " + std::to_string(kit::DoorSession.BaudRate) +
           " " + std::to_string(kit::DoorSession.ComPort) + " " +
           std::to_string(static_cast<int>(kit::DoorSession.GraphicsMode)) + " " +
           std::to_string(kit::DoorSession.SecondsLeft);
  kit::ReadDropFile(platform::Text("NOWHERE/"));
  trace += Error();
}

// DOOR32.SYS as start-up hands it to the kit: read once, chosen, applied, and
// the session opened from it.
KitBody Door32Session(std::string bytes, bool line_given) {
  return [bytes = std::move(bytes), line_given](platform::SimPlatform&, std::string& trace) {
    // Empty bytes mean that no file is written, so the missing case meets an absent file and not
    // an empty one.
    if (!bytes.empty()) WriteBytes(fs::current_path() / "DOOR32.SYS", bytes);
    drop::DropFile file = drop::ReadDropFile(drop::Format::Door32, "DOOR32.SYS");
    file.chosen = true;
    file.line_given = line_given;
    kit::ApplyDropFile(file);
    // Logged before the session opens, to show what ApplyDropFile alone has set.
    trace += Error() + SessionFields() + "\n";
    kit::OpenSessionFromDropFile(25);
    trace += Error();
    kit::SetColour(0x1F);
    trace += Error();
    kit::SendLine("door32 session", 1);
    kit::MoveCursor(1, 24);
    trace += Error();
    kit::SendText("bottom");
  };
}

std::string Door32Lines(const char* comm_type, const char* rate, const char* emulation, const char* minutes) {
  // Minutes go on the ninth line and emulation on the tenth, although the parameters come in the
  // opposite order.
  return CrLfLines({comm_type, "7", rate, "Door32 Board", "3", "jANE dOE", "", "50", minutes, emulation, "2"});
}

void RecordDropFileScenarios(const Places& places) {
  RecordKitScenario(places, "dropfile_read", Opened(kit::GraphicsMode::Plain, 0, DorinfoRead));
  // These bodies are not wrapped in Opened, since they open their session from the drop file. The
  // malformed case is one line of 71,680 characters, more than 64 KiB.
  const std::pair<std::string, KitBody> door32_cases[] = {
      {"door32_telnet", Door32Session(Door32Lines("2", "38400", "1", "30"), false)},
      {"door32_local", Door32Session(Door32Lines("0", "0", "0", "30"), false)},
      {"door32_avatar_spaced", Door32Session(Door32Lines(" 2 ", " 9600 ", " 2 ", " 1000 "), false)},
      {"door32_no_rate_line_given", Door32Session(Door32Lines("2", "0", "4", "5"), true)},
      {"door32_missing", Door32Session("", false)},
      {"door32_long_first_line", Door32Session(std::string(300, '2') + "\r\n", false)},
      {"door32_malformed", Door32Session(std::string(70 * 1024, 'x') + "\r\n", false)},
  };
  for (const auto& [name, body] : door32_cases) RecordKitScenario(places, name, body);
}

}  // namespace

void RecordKitRuns(const Places& places) {
  RecordModeScenarios(places);
  RecordDropFileScenarios(places);
}

}  // namespace record_runs
