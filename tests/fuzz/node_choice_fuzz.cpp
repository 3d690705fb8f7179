// Fuzzes the choice among node-numbered drop files: any set of DORINFO<x>.DEF
// names, a node or none, and what says which BBS wrote them.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "drop/drop_file_search.h"
#include "platform/files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Folds only a to z, so the result does not hang on the locale and every other byte passes
// unchanged.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// One search boiled down to two strings, so that the defaulted comparison can check two searches
// of the same directory in one step. Both strings are empty when the search neither found a file
// nor refused.
struct Outcome {
  std::string found;
  std::string refusal;
  bool operator==(const Outcome&) const = default;
};

// Runs one search and keeps the bare file name of its result, because the names written by the
// test are bare too. The two checks hold for every input, so they stand here and also cover the
// repeated search.
Outcome Choose(const std::filesystem::path& directory, std::optional<int> node) {
  const drop::DropFileSearch search = drop::FindDropFile(platform::Files(), directory.string(), node);
  fuzz_support::Require(!(search.found && !search.refusal.empty()), "a choice or a refusal, not both");
  fuzz_support::Require(search.refusal.find('\n') == std::string::npos, "a refusal is one line");
  return {search.found ? std::filesystem::path(search.found->path).filename().string() : std::string(),
          search.refusal};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  const fuzz_support::ScratchRun scratch;
  // Decimal digits, the hex letters, two letters beyond F, and a few small letters so that names
  // in mixed case come up.
  static const char kCharacters[] = "0123456789ABCDEFGZabfz";
  const int bbs = input.ConsumeIntegralInRange(0, 2);  // none, Synchronet, ENiGMA
  std::optional<int> node;
  // The range goes past 36, the last node a single character can stand for (Z is 11 + 25).
  if (input.ConsumeBool()) node = input.ConsumeIntegralInRange(1, 40);
  std::vector<std::string> names;
  const int count = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    std::string middle;
    const int length = input.ConsumeIntegralInRange(1, 3);
    for (int j = 0; j < length; ++j) {
      // sizeof counts the closing NUL as well: 22 characters make 23 bytes, so the last valid
      // index is 21.
      middle += kCharacters[input.ConsumeIntegralInRange<std::size_t>(0, sizeof kCharacters - 2)];
    }
    const std::string name = "DORINFO" + middle + (input.ConsumeBool() ? ".def" : ".DEF");
    // Names are matched in any case: one file per name.
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return Upper(n) == Upper(name); })) {
      names.push_back(name);
    }
  }
  const std::filesystem::path directory = "bbs/drop/node";
  for (const std::string& name : names) fuzz_support::WriteFile((directory / name).string(), name + "\r\n");
  // The file that tells the BBS lies under bbs, above the directory that is searched; with bbs at
  // 0 neither is written.
  if (bbs == 1) fuzz_support::WriteFile("bbs/ctrl/main.ini", "name=Fuzz\n");
  if (bbs == 2) fuzz_support::WriteFile("bbs/package.json", "{\"name\": \"enigma-bbs\"}\n");

  const Outcome outcome = Choose(directory, node);
  fuzz_support::Require(outcome == Choose(directory, node), "the same files give the same choice");
  // Finding nothing is a valid end, with or without a refusal; the checks below need a chosen
  // file.
  if (outcome.found.empty()) return 0;
  fuzz_support::Require(std::find(names.begin(), names.end(), outcome.found) != names.end(), "one of the files");
  // Without a node, or with a single file, the choice need not agree with a node number.
  if (!node || names.size() < 2) return 0;
  // Among several nodes' files a node's choice is that node's file by some
  // numbering, and with no BBS known, by every numbering that reads the name.
  const std::string middle = Upper(outcome.found).substr(7, outcome.found.size() - 11);
  // Collects each node number the middle of the name can stand for. "10" gives 16 as hex and 10 as
  // decimal; "A" gives 10 as hex and 11 as a letter; "GZ" gives none, so choosing it for a node
  // fails the check below.
  std::vector<int> readings;
  if (middle.find_first_not_of("0123456789ABCDEF") == std::string::npos) {
    // The middle has at most three characters, so the largest value is FFF, 4095, and stoi cannot
    // overflow.
    readings.push_back(std::stoi(middle, nullptr, 16));
  }
  if (middle.find_first_not_of("0123456789") == std::string::npos) readings.push_back(std::stoi(middle));
  // In the one-character numbering 1 to 9 come first, 0 is the tenth node and A the eleventh.
  if (middle.size() == 1 && middle[0] == '0') readings.push_back(10);
  if (middle.size() == 1 && middle[0] >= 'A' && middle[0] <= 'Z') readings.push_back(11 + (middle[0] - 'A'));
  if (middle.size() == 1 && middle[0] >= '1' && middle[0] <= '9') readings.push_back(middle[0] - '0');
  // Nodes start at 1, so a reading of 0 names no node: "0" is left with 10 alone.
  std::erase(readings, 0);
  fuzz_support::Require(std::find(readings.begin(), readings.end(), *node) != readings.end(),
                        "the node's own file");
  // With no BBS to settle the numbering, "10" may be chosen neither for node 10 nor for node 16,
  // while "1F" reads only as 31 and may be chosen for it. The list is not empty here, since the
  // check above has found the node in it.
  if (bbs == 0) {
    fuzz_support::Require(std::all_of(readings.begin(), readings.end(), [&](int r) { return r == *node; }),
                          "no name another numbering reads as another node");
  }
  return 0;
}
