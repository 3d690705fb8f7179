// Finding and reading a BBS's files without changing them.
#include "bbs/store_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "bbs/settled_file.h"

namespace bbs {

namespace {

namespace fs = std::filesystem;

// Finds files whatever the case of their names, strips node directories from a path and reads
// whole files with retries. FindAnyCase resolves a relative path one component at a time through
// Component, while AboveNodeDirectory works on the path's text alone and does not touch the disk.
// ReadWholeFile repeats ReadFileOnce while the file keeps changing and reduces the outcome to a
// FileRead, which FileReadText puts into words.
bool SameInAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::optional<fs::path> Component(const fs::path& directory, const std::string& name) {
  std::error_code error;
  const fs::path exact = directory / name;
  // The exact spelling wins without a directory scan, which also settles the choice where two
  // names differ only in case.
  if (fs::exists(exact, error)) return exact;
  fs::directory_iterator entries(directory, error);
  // A directory that cannot be listed ends the loop and counts as no match rather than throwing.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    if (SameInAnyCase(entries->path().filename().string(), name)) return entries->path();
  }
  return std::nullopt;
}

// A BBS rewrites some files whole while the door reads them: a read that sees
// the file change is taken again, this many times in all.
constexpr int kReadAttempts = 4;

}  // namespace

std::optional<std::string> FindAnyCase(const std::string& root, std::string_view relative) {
  fs::path at(root);
  std::size_t begin = 0;
  while (begin <= relative.size()) {
    std::size_t end = relative.find('/', begin);
    // The last component has no slash after it, so it runs to the end; `begin` then becomes size +
    // 1 and ends the loop. Empty parts, as in "a//b", are skipped.
    if (end == std::string_view::npos) end = relative.size();
    const std::string name(relative.substr(begin, end - begin));
    if (!name.empty()) {
      const auto found = Component(at, name);
      if (!found) return std::nullopt;
      at = *found;
    }
    begin = end + 1;
  }
  return at.string();
}

std::string AboveNodeDirectory(const std::string& directory) {
  const auto is_node = [](const std::string& name) {
    // Five characters ask for at least one digit: "Node12" passes, plain "node" does not.
    if (name.size() < 5 || !SameInAnyCase(name.substr(0, 4), "node")) return false;
    return std::all_of(name.begin() + 4, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  };
  fs::path at = fs::path(directory).lexically_normal();
  // After a trailing slash the last component is empty, so it is dropped to let the tests below
  // see the real name.
  if (!at.has_filename()) at = at.parent_path();
  // "temp" is stepped over only directly below a node directory: /bbs/node1/temp leads to /bbs,
  // while /bbs/temp comes back as given.
  if (SameInAnyCase(at.filename().string(), "temp") && is_node(at.parent_path().filename().string())) {
    at = at.parent_path();
  }
  if (!is_node(at.filename().string())) return directory;
  at = at.parent_path();
  // ENiGMA's drop files go to drop/node<N>/ below its root.
  if (SameInAnyCase(at.filename().string(), "drop")) at = at.parent_path();
  return at.string();
}

// The result must be checked before `bytes` is used: a failure on a later attempt leaves the
// previous attempt's contents there.
FileRead ReadWholeFile(const std::string& path, std::size_t limit, std::string& bytes) {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    bool untouched = false;
    SettledFile read = ReadFileOnce(path, limit, untouched);
    switch (read.outcome) {
      case SettledFile::Outcome::Read:
        break;
      case SettledFile::Outcome::Missing:
        return FileRead::Missing;
      case SettledFile::Outcome::TooLarge:
        return FileRead::TooLarge;
      case SettledFile::Outcome::Failed:
      case SettledFile::Outcome::Unsettled:
        return FileRead::Unreadable;
    }
    bytes = std::move(read.bytes);
    // An untouched read ends the retries early; otherwise the next attempt replaces these bytes.
    if (untouched) return FileRead::Read;
  }
  // Still changing: what the last attempt saw, cut to whole lines by the reader.
  return FileRead::Read;
}

std::string FileReadText(FileRead read) {
  switch (read) {
    case FileRead::Read:
      return "read";
    case FileRead::Missing:
      return "missing";
    case FileRead::Unreadable:
      return "not readable";
    case FileRead::TooLarge:
      return "too large";
  }
  return "not readable";
}

}  // namespace bbs
