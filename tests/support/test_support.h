#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "kit/door_session.h"
#include "kit/kit_startup.h"
#include "kit/session.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/sim/sim_platform.h"

namespace testing_support {

// The exit code, or a test failure if the process didn't end.
template <typename Body>
int RunToExit(Body&& body) {
  try {
    body();
  } catch (const platform::ProcessEnded& ended) {
    return ended.exit_code;
  }
  ADD_FAILURE() << "the process did not end";
  return -1;
}

// A fresh directory per test, removed afterwards; the current directory is put
// back as it was.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorva-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    previous_ = std::filesystem::current_path();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes `bytes` to a file below the directory, making its folders; returns its path.
  std::filesystem::path Write(const std::string& relative, std::string_view bytes) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Every kit test starts from process start: a zeroed record, the simulations
// installed, KitStartup run, and a temporary directory as the current one.
class KitTest : public ::testing::Test {
 protected:
  KitTest() {
    kit::DoorSession = {};
    platform::Installed() = sim_.Services();
    std::filesystem::current_path(dir_.Path());
    kit::KitStartup();
  }
  ~KitTest() override { platform::Installed() = {}; }

  // Rate 0: no FOSSIL call is made.
  void OpenLocalSession(kit::GraphicsMode mode = kit::GraphicsMode::Ansi);
  // Rate 2400 on COM1, through the simulated driver.
  void OpenRemoteSession(kit::GraphicsMode mode = kit::GraphicsMode::Ansi);

  platform::SimPlatform sim_;
  TempDir dir_;
};

inline void KitTest::OpenLocalSession(kit::GraphicsMode mode) {
  kit::OpenSession(1, 0, "Test Caller", "Tester", 3600, mode, 25);
}

inline void KitTest::OpenRemoteSession(kit::GraphicsMode mode) {
  kit::OpenSession(1, 2400, "Test Caller", "Tester", 3600, mode, 25);
}

}  // namespace testing_support
