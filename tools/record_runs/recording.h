// What one recorded scenario leaves behind, and where it goes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/sim_platform.h"

namespace record_runs {

namespace fs = std::filesystem;

// Where the scenarios run and where their recordings go; passed to every scenario.
struct Places {
  fs::path out;   // OUT/<group>/<case>/
  fs::path work;  // one scratch directory a scenario, below this
};

// One file each in the scenario's directory, so that a diff names what changed.
struct Recording {
  std::string sent;    // every byte the caller received
  std::string screen;  // the screen memory, then "|column,row,attribute"
  std::string log;     // the system log of a door run; a kit scenario's own trace
  std::string exit;    // "code|message|hint", a door run's virtual time after it
  std::string notes;   // the sysop's notes, a line each
  std::string calls;   // the FOSSIL calls, "function:port " in order
};

// How the run of a scenario ended: the exit code, -1 when the process did not end.
struct Ending {
  int code = -1;
  std::string message;  // "message|hint"
};

// A drop file's text: each line ended by CR LF, as the BBSes write them.
std::string CrLfLines(const std::vector<std::string>& lines);

void WriteBytes(const fs::path& path, std::string_view bytes);
// The whole file; empty when there is none.
std::string ReadBytes(const fs::path& path);

// A fresh, empty places.work/name, made the current directory: the door's paths
// are relative to where it was started.
fs::path EnterScratchDirectory(const Places& places, const std::string& name);

// Runs `body` until the process ends through platform::ExitProcess.
Ending RunToExit(const std::function<void()>& body);

// What the simulation saw: the bytes sent, the screen, the notes (taken) and the FOSSIL calls.
Recording Observe(platform::SimPlatform& sim);

// Writes the recording into places.out/group/name/.
void Save(const Places& places, std::string_view group, std::string_view name, const Recording& recording);

}  // namespace record_runs
