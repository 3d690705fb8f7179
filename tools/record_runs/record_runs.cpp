// Records whole door runs and the kit's calls on the simulated platform:
//   record_runs OUT_DIRECTORY
// writes OUT/door/<case>/ and OUT/kit/<case>/, each with the caller's bytes, the
// screen memory, the log, the exit, the sysop's notes and the FOSSIL calls. The
// same tree records the same bytes, so two recordings, before and after code
// moves, are compared with `diff -r`.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "tools/record_runs/door_runs.h"
#include "tools/record_runs/kit_runs.h"
#include "tools/record_runs/recording.h"

namespace {

namespace fs = std::filesystem;

// The folders a recording holds, one a scenario file; a new group is named here too,
// so that an earlier recording with it is replaced and not refused.
constexpr std::string_view kGroups[] = {"door", "kit"};

bool IsGroup(const fs::path& name) {
  for (std::string_view group : kGroups) {
    if (name == group) return true;
  }
  return false;
}

// A new or empty directory, or an earlier recording, whose groups are replaced;
// anything else stays untouched, so that a wrong argument loses nothing.
bool PrepareOutput(const fs::path& out, std::string& problem) {
  if (!fs::exists(out)) {
    fs::create_directories(out);
    return true;
  }
  if (!fs::is_directory(out)) {
    problem = out.string() + " is not a directory";
    return false;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    if (!entry.is_directory() || !IsGroup(entry.path().filename())) {
      problem = out.string() + " holds " + entry.path().filename().string() +
                ", which no recording has: give a new or empty directory, or an earlier recording";
      return false;
    }
  }
  for (std::string_view group : kGroups) fs::remove_all(out / group);
  return true;
}

// The scenarios' own directories, removed after the run.
fs::path MakeScratch() {
  std::string pattern = (fs::temp_directory_path() / "record_runs.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw fs::filesystem_error("cannot make a scratch directory", fs::path(pattern),
                               std::error_code(errno, std::generic_category()));
  }
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: record_runs OUT_DIRECTORY\n");
    return 2;
  }
  // The door's clock readings and the stores' "today" are local time.
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  fs::path scratch;
  try {
    const fs::path out = fs::absolute(argv[1]);
    std::string problem;
    if (!PrepareOutput(out, problem)) {
      std::fprintf(stderr, "record_runs: %s\n", problem.c_str());
      return 1;
    }
    scratch = MakeScratch();
    const record_runs::Places places{out, scratch};
    record_runs::RecordDoorRuns(places);
    record_runs::RecordKitRuns(places);
    fs::current_path(out);
    fs::remove_all(scratch);
    std::printf("record_runs: recorded into %s\n", out.c_str());
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "record_runs: %s\n", failure.what());
    if (!scratch.empty()) {
      std::error_code ignored;
      fs::current_path(fs::temp_directory_path(), ignored);
      fs::remove_all(scratch, ignored);
    }
    return 1;
  }
}
