// A scenario's recording: observed from the simulation, written a file a stream.
#include "tools/record_runs/recording.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/process.h"

namespace record_runs {

namespace {

// Turns the state of a simulation into strings and writes each to a file of its own, so that two
// recordings can be compared byte by byte. A scenario enters an empty scratch directory, runs its
// body through RunToExit, calls Observe, fills in the log and exit itself and passes the result to
// Save. Observe should be called once for a simulation, because collecting the notes takes them
// out of it.
std::string ScreenOf(const platform::SimConsole& console) {
  const auto& memory = console.ScreenMemory();
  return std::string(memory.begin(), memory.end()) + "|" + std::to_string(console.CursorColumn()) + "," +
         std::to_string(console.CursorRow()) + "," + std::to_string(console.Attribute());
}

// Keeps order and repeats, so a changed sequence of driver calls shows even where the bytes sent
// are equal.
std::string CallsOf(const platform::SimFossil& fossil) {
  std::string calls;
  for (const platform::SimFossil::Call& call : fossil.Calls()) {
    calls += std::to_string(call.function) + ":" + std::to_string(call.port) + " ";
  }
  return calls;
}

std::string NotesOf(platform::SimProcess& process) {
  std::string notes;
  for (const std::string& note : process.TakeNotes()) notes += note + "\n";
  return notes;
}

}  // namespace

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  // An empty string still gives a bare CR LF, which keeps the later lines at their positions.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  // Binary mode keeps line ends as given, and an existing file is replaced.
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A recording cut short would compare as a change of the door's.
  if (!file.flush()) throw fs::filesystem_error("cannot write", path, std::make_error_code(std::errc::io_error));
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

fs::path EnterScratchDirectory(const Places& places, const std::string& name) {
  const fs::path directory = places.work / name;
  fs::remove_all(directory);
  fs::create_directories(directory);
  // The current directory belongs to the whole process, so relative paths resolve here until
  // someone changes it again.
  fs::current_path(directory);
  return directory;
}

Ending RunToExit(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::ProcessEnded& ended) {
    return {ended.exit_code, ended.message + "|" + ended.hint};
  }
  return {};
}

Recording Observe(platform::SimPlatform& sim) {
  Recording recording;
  recording.sent = sim.fossil.Sent();
  recording.screen = ScreenOf(sim.console);
  recording.notes = NotesOf(sim.process);
  recording.calls = CallsOf(sim.fossil);
  return recording;
}

void Save(const Places& places, std::string_view group, std::string_view name, const Recording& recording) {
  const fs::path directory = places.out / group / name;
  // All six files are written even when empty, so each recording has the same set.
  WriteBytes(directory / "sent", recording.sent);
  WriteBytes(directory / "screen", recording.screen);
  WriteBytes(directory / "log", recording.log);
  WriteBytes(directory / "exit", recording.exit);
  WriteBytes(directory / "notes", recording.notes);
  WriteBytes(directory / "calls", recording.calls);
}

}  // namespace record_runs
