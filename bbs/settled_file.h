// Whole-file reads of a BBS's own files while the BBS may be writing them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace bbs {

struct SettledFile {
  enum class Outcome { Read, Missing, Failed, TooLarge, Unsettled };
  Outcome outcome = Outcome::Failed;
  std::string bytes;   // the whole file when Read
  std::string reason;  // for the sysop when not Read: the system's error text or what went wrong
};

// Reads a regular file of at most `limit` bytes without changing it. The read
// counts only when two reads a pause apart give the same bytes, the file
// untouched during each, and `whole` accepts them; otherwise it is tried again
// a bounded number of times, and then the outcome is Unsettled. A FIFO or a
// device is refused (Failed), never opened for a blocking read.
SettledFile ReadSettledFile(const std::filesystem::path& path, std::size_t limit,
                            const std::function<bool(std::string_view)>& whole = {});

// One read of a regular file of at most `limit` bytes, as each of
// ReadSettledFile's reads is made (never Unsettled); `untouched` says whether
// the file stayed the same, and at its path, while it was read.
SettledFile ReadFileOnce(const std::filesystem::path& path, std::size_t limit, bool& untouched);

// The first `limit` bytes of a regular file, read once, for a fingerprint;
// empty when there is no such file.
std::string ReadFileStart(const std::filesystem::path& path, std::size_t limit);

// "KIND: cannot read PATH: REASON", the one note a store gives.
std::string UnreadableNote(std::string_view kind, const std::filesystem::path& path, const SettledFile& file);

}  // namespace bbs
