// The drop-file search: listing a directory and choosing among what a BBS wrote there.
#include "platform/drop_file_search.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/door32_sys.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Decides which drop file a door session starts from, given a path and perhaps a node number. A
// path to a file settles the choice at once; a directory is listed, and its names are tried from
// the most specific rule to the loosest. The result carries a choice in found, or else a message
// in refusal or not_found, while door32_path notes a DOOR32.SYS seen along the way even when
// another file is chosen.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool IsDorinfoName(const std::string& upper) {
  // "DORINFO", one to three characters for the node, ".DEF".
  return upper.size() >= 12 && upper.size() <= 14 && upper.rfind("DORINFO", 0) == 0 && upper.ends_with(".DEF");
}

std::string Join(const std::vector<std::string>& names) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names come out as "A, B and C".
    if (i > 0) joined += i + 1 == names.size() ? " and " : ", ";
    joined += names[i];
  }
  return joined;
}

}  // namespace

// Lists the names a node's file may have, in the order they are tried: the first one present wins.
// Node 11 gives DORINFOA.DEF, DORINFOB.DEF (hexadecimal) and DORINFO11.DEF. Below 1 the list is
// empty.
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
  // Letters run from A for node 11 to Z for node 36.
  if (node >= 11 && node - 11 < 26) add(std::string(1, static_cast<char>('A' + (node - 11))));
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  // Digits come out lowest first, so each goes in at the front: 26 gives A, then 1, making "1A".
  for (int rest = node; rest > 0; rest /= 16) hex.insert(hex.begin(), kHex[rest % 16]);
  add(hex);
  add(std::to_string(node));
  return names;
}

DropFileSearch FindDropFile(const Files& files, std::string_view where, std::optional<int> node) {
  DropFileSearch search;
  std::string host_path;
  std::error_code ignored;
  if (files.Resolve(where, host_path) != DosError::Ok || !fs::exists(host_path, ignored)) {
    search.not_found = "no drop file: \"" + std::string(where) + "\" does not exist";
    return search;
  }
  if (!fs::is_directory(host_path, ignored)) {
    const fs::path file(host_path);
    const bool door32 = Upper(file.filename().string()) == kDoor32FileName;
    // A file named outright is taken whatever its name; all but DOOR32.SYS count as the DORINFO
    // format.
    search.found = DropFileChoice{host_path, door32 ? DropFileFormat::Door32 : DropFileFormat::Dorinfo};
    if (door32) {
      search.door32_path = host_path;
    } else {
      // A DOOR32.SYS beside the named file is still noted. A bare file name has an empty parent
      // path, hence ".".
      for (const auto& entry : fs::directory_iterator(file.parent_path().empty() ? "." : file.parent_path(), ignored)) {
        if (Upper(entry.path().filename().string()) == kDoor32FileName && entry.is_regular_file(ignored)) {
          search.door32_path = entry.path().string();
        }
      }
    }
    return search;
  }

  // Upper-case name -> the name as written, sorted so that the choice and the messages do not depend on the listing order.
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& entry : fs::directory_iterator(host_path, ignored)) {
    if (!entry.is_regular_file(ignored)) continue;
    const std::string name = entry.path().filename().string();
    entries.emplace_back(Upper(name), entry.path().string());
  }
  // Names differing only in case sort by path, and find returns the first of them.
  std::sort(entries.begin(), entries.end());
  const auto find = [&](std::string_view upper) -> std::optional<std::string> {
    for (const auto& [name, path] : entries) {
      if (name == upper) return path;
    }
    return std::nullopt;
  };
  search.door32_path = find(kDoor32FileName);

  const auto choose_dorinfo = [&](const std::string& path) {
    search.found = DropFileChoice{path, DropFileFormat::Dorinfo};
  };
  // Tested before any node number is considered, so it wins even when the caller gave another
  // node.
  if (const auto first = find("DORINFO1.DEF")) {
    choose_dorinfo(*first);
    return search;
  }
  std::optional<int> chosen_node = node;
  if (!chosen_node && search.door32_path) {
    Door32Sys values;
    // The caller's node goes first; DOOR32.SYS is asked only when none was given. If it cannot be
    // read, or its node is 0 or less, the search goes on without a node.
    if (ReadDoor32Sys(*search.door32_path, values) == DosError::Ok && values.Node > 0) chosen_node = values.Node;
  }
  if (chosen_node) {
    for (const std::string& name : DorinfoNamesForNode(*chosen_node)) {
      if (const auto path = find(name)) {
        choose_dorinfo(*path);
        return search;
      }
    }
  }
  std::vector<std::string> candidates;
  for (const auto& [name, path] : entries) {
    if (IsDorinfoName(name)) candidates.push_back(fs::path(path).filename().string());
  }
  // A lone DORINFO file is taken even if its name does not fit the node.
  if (candidates.size() == 1) {
    choose_dorinfo((fs::path(host_path) / candidates.front()).string());
    return search;
  }
  // Reached with no DORINFO file or with several that the node could not decide between.
  if (search.door32_path) {
    search.found = DropFileChoice{*search.door32_path, DropFileFormat::Door32};
    return search;
  }
  // Several files without a deciding node are refused rather than guessed at, since the wrong one
  // could belong to another caller's session.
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

}  // namespace platform
