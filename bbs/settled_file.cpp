// Settled reads: a file read twice alike, with no change to it in between.
#include "bbs/settled_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace bbs {

namespace {

// A writer that shifts ten records or rewrites a small file is done within a
// few milliseconds. Two reads agree only across a pause longer than the gaps
// between one writer's writes, so that a rewrite caught half done is not taken
// for the whole file; eight reads over about 60 ms see the writer finish.
constexpr int kReadAttempts = 8;
constexpr auto kPauseStep = std::chrono::milliseconds(2);

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  friend bool operator==(const Identity& a, const Identity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
  }
};

Identity IdentityOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

struct OneRead {
  SettledFile::Outcome outcome = SettledFile::Outcome::Failed;
  std::string bytes;
  std::string reason;
  bool untouched = false;  // the file was the same before and after, and still at its path
};

OneRead ReadOnce(const std::filesystem::path& path, std::size_t limit) {
  OneRead result;
  // O_NONBLOCK: a FIFO put in the file's place opens at once instead of
  // waiting for a writer; it is refused below as not a regular file.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) {
    result.outcome = errno == ENOENT || errno == ENOTDIR ? SettledFile::Outcome::Missing
                                                         : SettledFile::Outcome::Failed;
    result.reason = std::strerror(errno);
    return result;
  }
  struct stat before {};
  if (::fstat(fd.Get(), &before) != 0) {
    result.reason = std::strerror(errno);
    return result;
  }
  if (!S_ISREG(before.st_mode)) {
    result.reason = "not a regular file";
    return result;
  }
  if (static_cast<std::uintmax_t>(before.st_size) > limit) {
    result.outcome = SettledFile::Outcome::TooLarge;
    result.reason = "larger than " + std::to_string(limit) + " bytes";
    return result;
  }
  // One byte past the size shows a file that grew while read.
  const auto size = static_cast<std::size_t>(before.st_size);
  result.bytes.resize(size + 1);
  std::size_t filled = 0;
  while (filled < result.bytes.size()) {
    const ssize_t got = ::read(fd.Get(), result.bytes.data() + filled, result.bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.reason = std::strerror(errno);
      result.bytes.clear();
      return result;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  result.bytes.resize(filled);
  struct stat after {};
  struct stat at_path {};
  result.untouched = ::fstat(fd.Get(), &after) == 0 && ::stat(path.c_str(), &at_path) == 0 &&
                     IdentityOf(before) == IdentityOf(after) && IdentityOf(after) == IdentityOf(at_path) &&
                     static_cast<std::uintmax_t>(after.st_size) == filled;
  result.outcome = SettledFile::Outcome::Read;
  return result;
}

}  // namespace

SettledFile ReadSettledFile(const std::filesystem::path& path, std::size_t limit,
                            const std::function<bool(std::string_view)>& whole) {
  std::optional<std::string> previous;  // the last read that saw the file untouched and whole
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kPauseStep * attempt);
    OneRead read = ReadOnce(path, limit);
    if (read.outcome != SettledFile::Outcome::Read) {
      // Missing, too large or refused does not change by waiting.
      return {read.outcome, {}, read.reason};
    }
    if (!read.untouched || (whole && !whole(read.bytes))) {
      previous.reset();
      continue;
    }
    if (previous && *previous == read.bytes) return {SettledFile::Outcome::Read, std::move(read.bytes), {}};
    previous = std::move(read.bytes);
  }
  return {SettledFile::Outcome::Unsettled, {}, "it kept changing while read"};
}

SettledFile ReadFileOnce(const std::filesystem::path& path, std::size_t limit, bool& untouched) {
  OneRead read = ReadOnce(path, limit);
  untouched = read.outcome == SettledFile::Outcome::Read && read.untouched;
  return {read.outcome, std::move(read.bytes), std::move(read.reason)};
}

std::string ReadFileStart(const std::filesystem::path& path, std::size_t limit) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat status {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  std::string bytes(limit, '\0');
  std::size_t filled = 0;
  while (filled < limit) {
    const ssize_t got = ::read(fd.Get(), bytes.data() + filled, limit - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

std::string UnreadableNote(std::string_view kind, const std::filesystem::path& path, const SettledFile& file) {
  std::string note(kind);
  note += ": cannot read ";
  note += path.string();
  note += ": ";
  note += file.reason.empty() ? "unknown error" : file.reason;
  return note;
}

}  // namespace bbs
