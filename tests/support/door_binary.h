// Test support: the built door binary and sample BBS.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

// Where the build left the door binary and the sample BBS.
inline std::filesystem::path BuildDir() {
  const char* dir = std::getenv("QUORVA_BUILD_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::current_path();
}

// A fresh copy of the build's sample BBS in `to` (made if need be), its system
// log empty: a run of the door in the build's own copy (by hand, as the docs
// show) adds lines there, and no test may depend on what such a run left.
inline void CopySample(const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  fs::copy(BuildDir() / "sample", to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::ofstream(to / "RA" / "RA.LOG", std::ios::binary | std::ios::trunc);
}

// The source tree, for the files the door is installed with: QUORVA_SOURCE_DIR
// from the environment, else the tree the tests were built from.
inline std::filesystem::path SourceDir() {
  const char* dir = std::getenv("QUORVA_SOURCE_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(QUORVA_SOURCE_DIR);
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Presses a key on a door's standard-input pipe: true when it was written, or
// when the door has ended since it was last looked at and closed its end (EPIPE;
// the caller ignores SIGPIPE). Any other failure is a fault of the test.
inline bool PressKey(int keys, char key = ' ') {
  const ssize_t written = ::write(keys, &key, 1);
  return written == 1 || (written < 0 && errno == EPIPE);
}

}  // namespace testing_support
