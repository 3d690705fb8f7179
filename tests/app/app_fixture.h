// Test fixture for the application on the simulated platform.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/entry.h"
#include "app/ra_records.h"
#include "kit/door_session.h"
#include "kit/kit_startup.h"
#include "kit/session.h"
#include "platform/services.h"
#include "platform/sim/sim_platform.h"
#include "tests/support/test_support.h"

namespace app {

// Process start for the application: zeroed kit and application state, the
// simulations installed, and a fresh temporary directory as the current one.
// KitStartup is left to app::Main, as at a real start.
class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    kit::DoorSession = {};
    State = AppState{};
    platform::Installed() = sim_.Services();
    std::filesystem::current_path(dir_.Path());
  }
  ~AppTest() override {
    State = AppState{};
    platform::Installed() = {};
  }

  // For the pieces that run inside a session: start-up and a local ANSI session.
  void StartLocalSession() {
    kit::KitStartup();
    kit::OpenSession(1, 0, "Test Caller", "Tester", 3600, kit::GraphicsMode::Ansi, 25);
  }

  int RunMain(std::vector<std::string> arguments) {
    sim_.process.arguments = std::move(arguments);
    return testing_support::RunToExit([] { Main(); });
  }

  static std::string DropFile(std::int32_t rate, int graphics = 1, int minutes = 60,
                              const std::string& first = "JANE", const std::string& last = "DOE") {
    const std::vector<std::string> lines = {
        "Test BBS", "Sam", "Sysop", "COM1", std::to_string(rate), "",
        first, last, "Testville", std::to_string(graphics), "100", std::to_string(minutes)};
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }

  static std::string ConfigBytes(const std::string& board = "Test Board",
                                 const std::string& sysop = "Sam Sysop",
                                 const std::string& log_path = "RA.LOG") {
    ConfigRecord config;
    config.BoardName = board;
    config.OperatorName = sysop;
    config.SystemLogPath = log_path;
    const auto bytes = EncodeConfig(config);
    return std::string(bytes.begin(), bytes.end());
  }

  static LastCallRecord Caller(const std::string& name, std::uint8_t node = 1,
                               std::uint16_t baud = 2400, std::int32_t times = 7,
                               const std::string& location = "Somewhere") {
    LastCallRecord record;
    record.Node = node;
    record.CallerName = name;
    record.CallerHandle = name + " H";
    record.Location = location;
    record.Baud = baud;
    record.Times = times;
    record.LogOn = "10:00";
    record.LogOff = "10:15";
    return record;
  }

  static std::string LastCallBytes(const std::vector<LastCallRecord>& records) {
    std::string bytes;
    for (const LastCallRecord& record : records) {
      const auto encoded = EncodeLastCall(record);
      bytes.append(encoded.begin(), encoded.end());
    }
    return bytes;
  }

  static std::vector<LastCallRecord> Callers(int count) {
    std::vector<LastCallRecord> records;
    for (int i = 1; i <= count; ++i) records.push_back(Caller("Caller " + std::to_string(i)));
    return records;
  }

  // A BBS directory "BBS" below the start directory with an existing, empty log
  // "RA.LOG" in the start directory.
  void WriteBbs(const std::vector<LastCallRecord>& records, std::int32_t rate = 0) {
    dir_.Write("BBS/DORINFO1.DEF", DropFile(rate));
    dir_.Write("BBS/CONFIG.RA", ConfigBytes());
    dir_.Write("BBS/LASTCALL.BBS", LastCallBytes(records));
    dir_.Write("RA.LOG", "");
  }

  // One key every ten virtual seconds, enough for `count` prompts.
  void PressKeysForPrompts(int count) {
    for (int i = 1; i <= count; ++i) sim_.keyboard.PressAt(10'000LL * i, ' ');
  }

  std::vector<std::string> LogLines() const {
    const std::string text = dir_.Read("RA.LOG");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) {
        lines.push_back(text.substr(start));
        break;
      }
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

  std::string Row(std::uint8_t row) const { return std::string(sim_.console.RowText(row)); }

  platform::SimPlatform sim_;
  testing_support::TempDir dir_;
};

}  // namespace app
