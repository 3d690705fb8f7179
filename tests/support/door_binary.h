// Test support: the built door binary and sample BBS.
#pragma once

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

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
