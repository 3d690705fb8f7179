// The drop-file search: listing a directory and choosing among what a BBS wrote there.
#include "drop/drop_file_search.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "drop/door32_sys.h"
#include "drop/dorinfo.h"

namespace drop {
namespace {

namespace fs = std::filesystem;

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string Join(const std::vector<std::string>& names) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += i + 1 == names.size() ? " and " : ", ";
    joined += names[i];
  }
  return joined;
}

}  // namespace

std::vector<std::string> DorinfoNamesForNode(int node) {
  std::vector<std::string> names;
  const auto add = [&](const std::string& middle) {
    const std::string name = "DORINFO" + Upper(middle) + ".DEF";
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  if (node < 1) return names;
  if (node <= 9) {
    add(std::to_string(node));
    return names;
  }
  if (node == 10) add("0");
  if (node >= 11 && node - 11 < 26) add(std::string(1, static_cast<char>('A' + (node - 11))));
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (int rest = node; rest > 0; rest /= 16) hex.insert(hex.begin(), kHex[rest % 16]);
  add(hex);
  add(std::to_string(node));
  return names;
}

namespace {

// How a BBS numbers its DORINFO<x>.DEF files beyond node 9.
enum class NodeNaming : std::uint8_t { Unknown, Synchronet, Enigma };

// What each numbering reads `middle` (the part between DORINFO and .DEF, upper
// case) as: Synchronet's hexadecimal, ENiGMA's one character (0 for 10, A for
// 11, ...) and the plain decimal number. 0: that numbering has no such name.
struct NodeReadings {
  int synchronet = 0;
  int enigma = 0;
  int decimal = 0;
};

NodeReadings ReadingsOf(std::string_view middle) {
  NodeReadings readings;
  constexpr int kHighest = 65535;
  int hex = 0;
  int decimal = 0;
  bool all_hex = !middle.empty();
  bool all_decimal = !middle.empty();
  for (const char c : middle) {
    const bool digit = c >= '0' && c <= '9';
    const bool hex_letter = c >= 'A' && c <= 'F';
    all_hex = all_hex && (digit || hex_letter);
    all_decimal = all_decimal && digit;
    if (all_hex) hex = std::min(kHighest + 1, hex * 16 + (digit ? c - '0' : c - 'A' + 10));
    if (all_decimal) decimal = std::min(kHighest + 1, decimal * 10 + (c - '0'));
  }
  if (all_hex && hex >= 1 && hex <= kHighest) readings.synchronet = hex;
  if (all_decimal && decimal >= 1 && decimal <= kHighest) readings.decimal = decimal;
  if (middle.size() == 1) {
    const char c = middle.front();
    if (c >= '1' && c <= '9') readings.enigma = c - '0';
    if (c == '0') readings.enigma = 10;
    if (c >= 'A' && c <= 'Z') readings.enigma = 11 + (c - 'A');
  }
  return readings;
}

// The nodes a name may be, each numbering's reading once.
std::vector<int> NodesOf(const NodeReadings& readings) {
  std::vector<int> nodes;
  for (const int node : {readings.synchronet, readings.enigma, readings.decimal}) {
    if (node != 0 && std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
  }
  return nodes;
}

bool ReadsAs(const NodeReadings& readings, NodeNaming naming, int node) {
  switch (naming) {
    case NodeNaming::Synchronet:
      return readings.synchronet == node;
    case NodeNaming::Enigma:
      return readings.enigma == node;
    case NodeNaming::Unknown:
      break;
  }
  const std::vector<int> nodes = NodesOf(readings);
  return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

bool FileHolds(const fs::path& path, std::string_view text) {
  std::error_code ignored;
  if (!fs::is_regular_file(path, ignored)) return false;
  std::ifstream in(path, std::ios::binary);
  std::string head(64 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head.find(text) != std::string::npos;
}

// The BBS that wrote the drop directory's files, where it says: DOOR32.SYS's
// software name (Synchronet writes its own; ENiGMA writes the board's), or the
// BBS's own files a few levels up (Synchronet's ctrl/main.ini, ENiGMA's
// package.json).
NodeNaming NamingOf(const fs::path& directory, const std::optional<DropFile>& door32) {
  if (door32 && door32->BoardName && Upper(door32->BoardName->View()).starts_with("SYNCHRONET")) {
    return NodeNaming::Synchronet;
  }
  std::error_code ignored;
  fs::path at = fs::absolute(directory, ignored);
  for (int level = 0; level < 4 && !at.empty(); ++level) {
    if (fs::is_regular_file(at / "ctrl" / "main.ini", ignored)) return NodeNaming::Synchronet;
    if (FileHolds(at / "package.json", "\"enigma-bbs\"")) return NodeNaming::Enigma;
    if (at == at.parent_path()) break;
    at = at.parent_path();
  }
  return NodeNaming::Unknown;
}

std::string ReadingsText(const NodeReadings& readings) {
  std::vector<std::string> parts;
  if (readings.synchronet != 0) parts.push_back("node " + std::to_string(readings.synchronet) + " to Synchronet");
  if (readings.enigma != 0) parts.push_back("node " + std::to_string(readings.enigma) + " to ENiGMA");
  if (readings.decimal != 0) parts.push_back("node " + std::to_string(readings.decimal) + " to other BBSes");
  return Join(parts);
}

}  // namespace

DropFileSearch FindDropFile(const platform::Files& files, std::string_view where, std::optional<int> node) {
  DropFileSearch search;
  std::string host_path;
  std::error_code ignored;
  if (files.Resolve(where, host_path) != platform::DosError::Ok || !fs::exists(host_path, ignored)) {
    search.not_found = "no drop file: \"" + std::string(where) + "\" does not exist";
    return search;
  }
  if (!fs::is_directory(host_path, ignored)) {
    const fs::path file(host_path);
    // A name of no format's is taken as DORINFO, which BBSes write under many names.
    const FormatRow* row = FormatNamed(file.filename().string());
    const bool door32 = row != nullptr && row->format == Format::Door32;
    search.found = DropFileChoice{host_path, row != nullptr ? row->format : Format::Dorinfo};
    std::optional<std::string> door32_path;
    if (door32) {
      door32_path = host_path;
    } else {
      for (const auto& entry : fs::directory_iterator(file.parent_path().empty() ? "." : file.parent_path(), ignored)) {
        if (IsDoor32Name(Upper(entry.path().filename().string())) && entry.is_regular_file(ignored)) {
          door32_path = entry.path().string();
        }
      }
    }
    if (door32_path) search.door32 = ReadDropFile(Format::Door32, *door32_path);
    return search;
  }

  // Upper-case name -> the name as written, sorted so that the choice and the messages do not depend on the listing order.
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& entry : fs::directory_iterator(host_path, ignored)) {
    if (!entry.is_regular_file(ignored)) continue;
    const std::string name = entry.path().filename().string();
    entries.emplace_back(Upper(name), entry.path().string());
  }
  std::sort(entries.begin(), entries.end());
  const auto find = [&](std::string_view upper) -> std::optional<std::string> {
    for (const auto& [name, path] : entries) {
      if (name == upper) return path;
    }
    return std::nullopt;
  };
  const std::optional<std::string> door32_path = find(kDoor32FileName);
  if (door32_path) search.door32 = ReadDropFile(Format::Door32, *door32_path);

  const auto choose_dorinfo = [&](const std::string& path) {
    search.found = DropFileChoice{path, Format::Dorinfo};
  };
  std::vector<std::string> candidates;  // as written
  std::vector<std::string> candidate_paths;
  for (const auto& [name, path] : entries) {
    if (!IsDorinfoName(name)) continue;
    candidates.push_back(fs::path(path).filename().string());
    candidate_paths.push_back(path);
  }
  const auto middle_of = [](const std::string& file_name) {
    const std::string upper = Upper(file_name);
    return upper.substr(7, upper.size() - 7 - 4);
  };

  const std::optional<int> given_node = node;
  std::optional<int> chosen_node = node;
  // Only a DOOR32.SYS read whole says which node or BBS this is.
  std::optional<DropFile> door32;
  if (search.door32 && search.door32->reading == Reading::Read) door32 = search.door32;
  if (!chosen_node && door32 && door32->Node > 0) chosen_node = door32->Node;
  if (chosen_node) {
    // The node's own file, by the numbering of the BBS that wrote it; where
    // that is not known, a name other numberings read as another node is not
    // taken on a guess.
    const NodeNaming naming = NamingOf(host_path, door32);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const NodeReadings readings = ReadingsOf(middle_of(candidates[i]));
      if (!ReadsAs(readings, naming, *chosen_node)) continue;
      // A lone file has no other node's file to be taken for.
      if (naming == NodeNaming::Unknown && NodesOf(readings).size() > 1 && candidates.size() > 1) {
        search.refusal = candidates[i] + " in " + host_path + " is " + ReadingsText(readings) +
                         ", and nothing there says which BBS wrote it, so --node=" + std::to_string(*chosen_node) +
                         " cannot choose among " + Join(candidates) + ": give the file with --dropfile=PATH";
        return search;
      }
      choose_dorinfo(candidate_paths[i]);
      return search;
    }
  }
  // DORINFO1.DEF is node 1's file where other nodes' files lie beside it; alone
  // it is the one a BBS writes into each node's own directory.
  if (const auto first = find(kDorinfo1FileName); first && (!given_node || candidates.size() == 1)) {
    choose_dorinfo(*first);
    return search;
  }
  if (candidates.size() == 1) {
    choose_dorinfo(candidate_paths.front());
    return search;
  }
  // Then the first file of another format, in the table's order.
  for (const FormatRow& row : Formats()) {
    if (row.format == Format::Dorinfo) continue;
    for (const auto& [name, path] : entries) {
      if (!row.named(name)) continue;
      search.found = DropFileChoice{path, row.format};
      return search;
    }
  }
  if (candidates.size() > 1) {
    search.refusal = "several drop files in " + host_path + " (" + Join(candidates) + ") and " +
                     (chosen_node ? "none for node " + std::to_string(*chosen_node) : std::string("no node given")) +
                     ": give the node with --node=N, or the file with --dropfile=PATH";
    return search;
  }
  search.not_found = "no drop file in " + host_path + " (looked for DORINFO1.DEF, " +
                     (chosen_node ? Join(DorinfoNamesForNode(*chosen_node)) + ", " : std::string()) +
                     "any other DORINFO<x>.DEF and DOOR32.SYS, in any case)";
  return search;
}

}  // namespace drop
