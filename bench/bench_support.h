// Shared set-up for the benchmarks: scratch directories, generated RemoteAccess files.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "app/ra_records.h"
#include "tests/support/temp_dir.h"

namespace bench {

// A fresh directory for one benchmark, removed afterwards with the current
// directory put back.
using TempDir = testing_support::TempDir;

// DORINFO1.DEF for a caller on COM1 at `rate` with ANSI graphics and an hour left.
inline std::string DropFile(std::int32_t rate) {
  const char* lines[] = {"Bench BBS", "Sam", "Sysop", "COM1", nullptr, "", "JANE", "DOE", "Benchville",
                         "1", "100", "60"};
  std::string text;
  for (const char* line : lines) text += (line != nullptr ? std::string(line) : std::to_string(rate)) + "\r\n";
  return text;
}

// CONFIG.RA with a log "RA.LOG" in the start directory.
inline std::string ConfigBytes() {
  app::ConfigRecord config;
  config.BoardName = "Bench Board";
  config.OperatorName = "Sam Sysop";
  config.SystemLogPath = "RA.LOG";
  const auto bytes = app::EncodeConfig(config);
  return std::string(bytes.begin(), bytes.end());
}

// LASTCALL.BBS of `count` callers with names, places and rates of varying length.
inline std::string LastCallBytes(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) {
    app::LastCallRecord record;
    record.Node = static_cast<std::uint8_t>(1 + i % 12);
    record.CallerName = "Caller Number " + std::to_string(i);
    record.CallerHandle = "Handle " + std::to_string(i);
    record.Location = std::string("Somewhere, Some Country").substr(0, static_cast<std::size_t>(9 + i % 15));
    record.Baud = static_cast<std::uint16_t>(i % 5 == 0 ? 0 : 2400 * (i % 16));
    record.Times = i % 7 == 0 ? 1 : i * 3;
    record.LogOn = "10:00";
    record.LogOff = "10:15";
    const auto encoded = app::EncodeLastCall(record);
    bytes.append(encoded.begin(), encoded.end());
  }
  return bytes;
}

// The bytes a remote ANSI caller receives for the first full page of the list
// (from the session's start to the page-end message), from a simulated run.
std::string SimulatedFirstPage();

}  // namespace bench
