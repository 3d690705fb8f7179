// Install roots, time zones and row texts for the stores' tests.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bbs/call.h"
#include "bbs/store.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_zone.h"

namespace bbs {

using TempRoot = testing_support::TempDir;

using testing_support::ScopedTimeZone;

// 2026-12-25 00:00 UTC and a moment of that day, `hours`:`minutes` UTC.
inline constexpr std::int64_t kChristmasMidnightUtc = 1798156800;
// Hours may be negative or above 23 to reach another day: AtUtc(-5, 0) is 19:00 on the 24th, and
// AtUtc(-2, 45) is 22:45, since the minutes are added after the hours.
inline constexpr std::int64_t AtUtc(int hours, int minutes) {
  return kChristmasMidnightUtc + hours * 3600 + minutes * 60;
}

// Every field of a row in one line: node|name|handle|rate|connection|on|off|online|times|new|location.
inline std::string RowText(const Call& call) {
  // An unset number prints as "-", while an empty text prints as nothing between its bars, so a
  // row tells a missing rate from an empty location.
  std::string text;
  text += call.Node ? std::to_string(*call.Node) : "-";
  text += "|" + call.Name.String() + "|" + call.Handle.String() + "|";
  text += call.Rate ? std::to_string(*call.Rate) : "-";
  text += "|" + call.Connection.String() + "|" + call.LogOn.String() + "|" + call.LogOff.String() + "|";
  text += call.Online ? "online" : "-";
  text += "|";
  text += call.Times ? std::to_string(*call.Times) : "-";
  text += call.FirstCall ? "|new|" : "|-|";
  text += call.Location.String();
  return text;
}

struct StoreRead {
  std::string board;
  std::string sysop;
  std::vector<Call> calls;
  std::vector<std::string> notes;
};

// Drains the store completely before closing it, and keeps the names, calls and notes in plain
// members that a test can compare once the store is gone.
template <typename Open>
StoreRead ReadStore(Open open, const std::filesystem::path& root, std::int64_t now) {
  StoreRead read;
  StoreContext context;
  context.root = root.string();
  context.now = now;
  // The callback writes into the local `read` by reference, so `read` is declared before the store
  // and outlives it. A store that kept the callback beyond this function would write to a dead
  // object.
  context.note = [&read](std::string line) { read.notes.push_back(std::move(line)); };
  std::unique_ptr<Store> store = open(context);
  read.board = store->BoardName().String();
  read.sysop = store->SysopName().String();
  while (auto call = store->NextCall()) read.calls.push_back(*call);
  store->Close();
  return read;
}

inline std::vector<std::string> RowTexts(const std::vector<Call>& calls) {
  std::vector<std::string> rows;
  for (const Call& call : calls) rows.push_back(RowText(call));
  return rows;
}

inline std::vector<std::string> Handles(const std::vector<Call>& calls) {
  std::vector<std::string> handles;
  for (const Call& call : calls) handles.push_back(call.Handle.String());
  return handles;
}

}  // namespace bbs
