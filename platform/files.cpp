// DOS-style text and record files on the host's file system.
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/services.h"

namespace platform {

namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kLineLimit = 255;
// A buffer the caller asks for is honoured up to this size; beyond it reading
// gains nothing and a wild value would cost memory.
constexpr std::size_t kLargestBuffer = 1u << 20;

char UpperLetter(char letter) {
  return (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only ASCII letters fold: the other bytes of a name are CP437 and have no case
// the host would agree on.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperLetter(a[i]) != UpperLetter(b[i])) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Join(const std::string& prefix, std::string_view component) {
  if (prefix.empty()) return std::string(component);
  if (prefix.back() == '/') return prefix + std::string(component);
  return prefix + "/" + std::string(component);
}

// The entry of `directory` that matches `component` without regard to case; the
// first in byte order when several do, so the choice never depends on the order
// the directory happens to list them in. Empty when none matches.
std::string MatchIgnoringCase(const std::string& directory, std::string_view component) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (!SameIgnoringCase(name, component)) continue;
    if (best.empty() || name < best) best = std::string(name);
  }
  ::closedir(dir);
  return best;
}

// `base` is taken as the host spells it; each component of `rest` that does not
// exist as written is looked up without regard to case. A component that matches
// nothing stays as written, so the open that follows reports the host's error.
std::string FoldComponents(std::string base, std::string_view rest) {
  std::string path = std::move(base);
  bool matching = true;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t slash = rest.find('/', start);
    if (slash == std::string_view::npos) slash = rest.size();
    const std::string_view component = rest.substr(start, slash - start);
    start = slash + 1;
    if (component.empty()) continue;
    std::string candidate = Join(path, component);
    if (matching && component != "." && component != ".." && !Exists(candidate)) {
      const std::string found = MatchIgnoringCase(path, component);
      if (found.empty()) {
        matching = false;  // nothing below a missing component can match either
      } else {
        candidate = Join(path, found);
      }
    }
    path = std::move(candidate);
  }
  if (path.empty()) path = ".";
  return path;
}

std::string HostCurrentDirectory() {
  char* cwd = ::getcwd(nullptr, 0);  // any length: deep BBS trees exceed DOS's 67
  if (cwd == nullptr) return {};
  std::string result(cwd);
  std::free(cwd);
  return result;
}

std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  std::free(real);
  return result;
}

// True when the absolute, real path `path` lies in `directory` or below it;
// `rest` is then the part after the directory, without a leading "/".
bool PathBelow(const std::string& path, const std::string& directory, std::string& rest) {
  const std::string root = RealPath(directory.empty() ? std::string("/") : directory);
  if (root.empty()) return false;
  if (path == root) {
    rest.clear();
  } else if (root == "/") {
    rest = path.substr(1);
  } else if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
             path[root.size()] == '/') {
    rest = path.substr(root.size() + 1);
  } else {
    return false;
  }
  return true;
}

// ENOENT says only that something is missing; DOS tells the file from the path.
DosError OpenError(int host_errno, const std::string& host_path) {
  if (host_errno == ENOENT) {
    const std::size_t slash = host_path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !IsDirectory(host_path.substr(0, slash))) {
      return DosError::PathNotFound;
    }
  }
  return DosErrorFromErrno(host_errno);
}

// A failed read is a read fault, not the write fault that EIO means elsewhere.
DosError ReadError(int host_errno) {
  if (host_errno == EIO) return DosError::ReadPastEnd;
  return DosErrorFromErrno(host_errno);
}

const Files& InstalledFiles() {
  static const Files no_drives;
  const Files* files = Installed().files;
  return files != nullptr ? *files : no_drives;
}

FileFault& Fault() {
  static FileFault fault;
  return fault;
}

// Records the failure for the sysop's hint and hands its error back.
DosError Failed(DosError error, std::string_view dos_name, const std::string& host_path, int host_errno,
                char drive = 0) {
  FileFault& fault = Fault();
  fault.error = error;
  fault.dos_name = std::string(dos_name);
  fault.host_path = host_path;
  fault.host_errno = host_errno;
  fault.drive = drive;
  fault.taken_from.clear();
  fault.from_start_directory = false;
  if (!host_path.empty() && host_path.front() != '/') {
    fault.taken_from = HostCurrentDirectory();
    const std::string& start = InstalledFiles().StartDirectory();
    fault.from_start_directory = !start.empty() && RealPath(start) == RealPath(fault.taken_from);
  }
  return error;
}

// Opens a regular file (or device) by its DOS name; a directory is refused with
// access denied, as DOS does, though the host would open it.
DosError OpenByName(std::string_view dos_name, int flags, int& fd, std::string& host_path) {
  fd = -1;
  const DosError resolved = InstalledFiles().Resolve(dos_name, host_path);
  if (resolved != DosError::Ok) return resolved;
  // Not blocking on open: a FIFO with no writer must not hang the door.
  const int opened = ::open(host_path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (opened < 0) {
    const int host_errno = errno;
    return Failed(OpenError(host_errno, host_path), dos_name, host_path, host_errno);
  }
  struct stat info {};
  if (::fstat(opened, &info) != 0) {
    const int host_errno = errno;
    ::close(opened);
    return Failed(DosErrorFromErrno(host_errno), dos_name, host_path, host_errno);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(opened);
    return Failed(DosError::AccessDenied, dos_name, host_path, EISDIR);
  }
  const int status = ::fcntl(opened, F_GETFL);
  if (status >= 0) ::fcntl(opened, F_SETFL, status & ~O_NONBLOCK);
  fd = opened;
  return DosError::Ok;
}

DosError CloseDescriptor(int& fd, const std::string& host_path) {
  if (fd < 0) return Failed(DosError::FileNotOpen, {}, host_path, 0);
  const int result = ::close(fd);
  fd = -1;
  // EINTR on close still releases the descriptor on Linux; retrying would close
  // someone else's.
  if (result != 0 && errno != EINTR) {
    const int host_errno = errno;
    return Failed(DosErrorFromErrno(host_errno), {}, host_path, host_errno);
  }
  return DosError::Ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// FileFault

namespace {

// What the host's reason comes to, for a failure the host gave none for.
std::string ReasonWithoutErrno(DosError error) {
  switch (error) {
    case DosError::ReadPastEnd:
      return "the file ends before the record does";
    case DosError::FileNotFound:
      return "no file is named (the name is empty or holds a NUL byte)";
    case DosError::PathNotFound:
      return "no directory is named";
    case DosError::InvalidAccessCode:
      return "the open mode for record files allows no access";
    default:
      return "the file is not open for it";
  }
}

// What a sysop changes to mend it.
std::string WhatToDo(const FileFault& fault) {
  switch (fault.error) {
    case DosError::FileNotFound:
      return "check the name and that the file is there (the door makes no file)";
    case DosError::PathNotFound:
      return "check that the directory is there";
    case DosError::AccessDenied:
      return fault.host_errno == EISDIR ? "name the file, not a directory"
                                        : "give the user the door runs as access to it";
    case DosError::TooManyOpenFiles:
      return "raise the limit of open files (ulimit -n)";
    case DosError::InsufficientMemory:
      return "free memory and start the door again";
    case DosError::DriveNotReady:
      return "nothing answers behind the name: check the device or socket";
    case DosError::ReadPastEnd:
      return fault.host_errno == 0 ? "the file is damaged or no BBS file of this kind: check it"
                                   : "the disk failed the read: check the disk";
    case DosError::DiskWriteError:
      return fault.host_errno == ENOSPC || fault.host_errno == EDQUOT ? "free space on its disk"
                                                                      : "check its disk";
    default:
      return "check the file";
  }
}

}  // namespace

std::string FileFault::Hint() const {
  std::string hint = "quorva: ";
  if (error == DosError::InvalidDrive) {
    const std::string letter(1, drive);
    hint += dos_name + " names drive " + letter + ":, which no DOOR_DRIVE_" + letter +
            " maps: set DOOR_DRIVE_" + letter + " in the door's environment to the host directory that is " +
            letter + ": to the BBS";
    return hint;
  }
  const std::string& named = host_path.empty() ? dos_name : host_path;
  hint += named.empty() ? std::string("an empty name") : named;
  if (from_start_directory) {
    hint += " (from " + taken_from + ", where the door was started)";
  } else if (!taken_from.empty()) {
    hint += " (from " + taken_from + ")";
  }
  hint += ": ";
  hint += host_errno != 0 ? std::string(std::strerror(host_errno)) : ReasonWithoutErrno(error);
  hint += "; ";
  const bool missing = error == DosError::FileNotFound || error == DosError::PathNotFound;
  if (from_start_directory && missing) {
    // The usual cause: the BBS starts its doors in a directory of its own.
    hint += "have the BBS's door setting start the door in the directory this name is meant from "
            "(ENiGMA\xC2\xBD: cwd:), or give the name in full";
  } else {
    hint += WhatToDo(*this);
  }
  return hint;
}

const FileFault& LastFileFault() { return Fault(); }

// ---------------------------------------------------------------------------
// Files

Files::Files() : start_directory_(HostCurrentDirectory()) {}

Files::Files(const std::map<char, std::string>& drives) : Files() {
  for (const auto& [letter, directory] : drives) {
    if (!directory.empty()) MapDrive(letter, directory);
  }
}

void Files::MapDrive(char letter, std::string host_directory) {
  if (!IsLetter(letter)) return;
  // A drive's root stays where it was mapped, whatever directory the door moves to.
  if (!host_directory.empty() && host_directory.front() != '/') {
    const std::string cwd = HostCurrentDirectory();
    if (!cwd.empty()) host_directory = Join(cwd, host_directory);
  }
  while (host_directory.size() > 1 && host_directory.back() == '/') host_directory.pop_back();
  drives_[UpperLetter(letter)] = std::move(host_directory);
}

DosError Files::Resolve(std::string_view dos_name, std::string& host_path) const {
  std::string name(dos_name);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  // The host ends a name at NUL: opening what is left would be another file
  // than the one named, so such a name names none.
  if (name.empty() || name.find('\0') != std::string::npos) {
    return Failed(DosError::FileNotFound, dos_name, {}, 0);
  }

  std::string base;
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':' && IsLetter(name[0])) {
    const char letter = UpperLetter(name[0]);
    const auto drive = drives_.find(letter);
    if (drive == drives_.end()) return Failed(DosError::InvalidDrive, dos_name, {}, 0, letter);
    rest.remove_prefix(2);
    const bool from_root = !rest.empty() && rest.front() == '/';
    // "C:FOO" is relative to the current directory while that lies on C; after
    // a move off the drive's tree the name still stays on C, at its root.
    std::string below;
    const bool here = !from_root && letter == current_drive_ &&
                      PathBelow(HostCurrentDirectory(), drive->second, below);
    if (!here) base = drive->second.empty() ? std::string("/") : drive->second;
  } else if (name.front() == '/') {
    base = "/";
  }
  host_path = FoldComponents(std::move(base), rest);
  return DosError::Ok;
}

DosError Files::ChangeDirectory(std::string_view dos_name) {
  std::string host_path;
  if (dos_name.empty()) return Failed(DosError::PathNotFound, dos_name, {}, 0);
  const DosError resolved = Resolve(dos_name, host_path);
  if (resolved == DosError::FileNotFound) return Failed(DosError::PathNotFound, dos_name, {}, 0);
  if (resolved != DosError::Ok) return resolved;
  if (!IsDirectory(host_path)) {
    // What the host would say of it: missing, or there but no directory.
    return Failed(DosError::PathNotFound, dos_name, host_path, Exists(host_path) ? ENOTDIR : ENOENT);
  }
  if (::chdir(host_path.c_str()) != 0) {
    const int host_errno = errno;
    const DosError error = DosErrorFromErrno(host_errno);
    return Failed(error == DosError::FileNotFound ? DosError::PathNotFound : error, dos_name, host_path,
                  host_errno);
  }
  if (dos_name.size() >= 2 && dos_name[1] == ':' && IsLetter(dos_name[0])) {
    current_drive_ = UpperLetter(dos_name[0]);
  }
  return DosError::Ok;
}

std::string Files::CurrentDirectory() const {
  const std::string cwd = HostCurrentDirectory();
  if (cwd.empty()) return cwd;
  // The current drive first, then the others in letter order: a directory that
  // lies on a mapped drive is named the way the BBS names it.
  auto dos_form = [&cwd](char letter, const std::string& directory) -> std::string {
    std::string rest;
    if (!PathBelow(cwd, directory, rest)) return {};
    // A host name holding a backslash would not come back as the same name.
    if (rest.find('\\') != std::string::npos) return {};
    for (char& c : rest) {
      if (c == '/') c = '\\';
    }
    return std::string(1, letter) + ":\\" + rest;
  };
  if (const auto current = drives_.find(current_drive_); current != drives_.end()) {
    std::string named = dos_form(current->first, current->second);
    if (!named.empty()) return named;
  }
  for (const auto& [letter, directory] : drives_) {
    std::string named = dos_form(letter, directory);
    if (!named.empty()) return named;
  }
  return cwd;
}

// ---------------------------------------------------------------------------
// TextFile

TextFile::~TextFile() {
  if (fd_ >= 0) ::close(fd_);
}

void TextFile::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writing_ = false;
  ended_ = false;
  pending_error_ = DosError::Ok;
  begin_ = end_ = 0;
  buffer_.clear();
  buffer_.shrink_to_fit();
  host_path_.clear();
}

DosError TextFile::OpenRead(std::string_view dos_name) {
  Reset();
  const DosError error = OpenByName(dos_name, O_RDONLY, fd_, host_path_);
  if (error != DosError::Ok) host_path_.clear();
  return error;
}

DosError TextFile::OpenAppend(std::string_view dos_name) {
  Reset();
  // No O_CREAT: appending to a file that is not there fails, as on DOS.
  const DosError error = OpenByName(dos_name, O_WRONLY | O_APPEND, fd_, host_path_);
  if (error != DosError::Ok) {
    host_path_.clear();
    return error;
  }
  writing_ = true;
  return DosError::Ok;
}

void TextFile::SetBuffer(std::size_t bytes) {
  if (bytes < 1) bytes = 1;
  if (bytes > kLargestBuffer) bytes = kLargestBuffer;
  buffer_size_ = bytes;  // takes effect at the next refill; what is buffered stays
}

DosError TextFile::Fill() {
  begin_ = end_ = 0;
  if (buffer_.size() != buffer_size_) {
    buffer_.assign(buffer_size_, 0);
    buffer_.shrink_to_fit();
  }
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      const int host_errno = errno;
      return Failed(ReadError(host_errno), {}, host_path_, host_errno);
    }
    end_ = static_cast<std::size_t>(got);
    if (got == 0) ended_ = true;
    return DosError::Ok;
  }
}

DosError TextFile::Peek(int& byte) {
  byte = -1;
  if (ended_) return DosError::Ok;
  if (begin_ == end_) {
    const DosError error = Fill();
    if (error != DosError::Ok) return error;
    if (ended_) return DosError::Ok;
  }
  const char next = buffer_[begin_];
  if (next == kCtrlZ) {
    ended_ = true;  // it and everything after it read as the end of the file
    return DosError::Ok;
  }
  byte = static_cast<unsigned char>(next);
  return DosError::Ok;
}

DosError TextFile::CheckReadable() {
  if (fd_ < 0) return Failed(DosError::FileNotOpen, {}, host_path_, 0);
  if (writing_) return Failed(DosError::FileNotOpenForInput, {}, host_path_, 0);
  if (pending_error_ != DosError::Ok) {
    const DosError error = pending_error_;
    pending_error_ = DosError::Ok;
    return error;
  }
  return DosError::Ok;
}

LineRead TextFile::ReadLine(Text& line) {
  line = Text();
  if (const DosError error = CheckReadable(); error != DosError::Ok) return error;
  for (std::size_t taken = 0;; ++taken) {
    if (taken > kLongestLine) return kLineTooLong;
    int byte = 0;
    if (const DosError error = Peek(byte); error != DosError::Ok) return error;
    if (byte < 0) return DosError::Ok;
    ++begin_;
    if (byte == '\n') return DosError::Ok;
    if (byte == '\r') {
      if (const DosError error = Peek(byte); error != DosError::Ok) return error;
      if (byte == '\n') ++begin_;
      return DosError::Ok;
    }
    if (line.Length() < kLineLimit) line.Append(static_cast<char>(byte));
  }
}

DosError TextFile::ReadChar(char& character) {
  character = kCtrlZ;
  if (const DosError error = CheckReadable(); error != DosError::Ok) return error;
  int byte = 0;
  if (const DosError error = Peek(byte); error != DosError::Ok) return error;
  if (byte < 0) return DosError::Ok;
  ++begin_;
  character = static_cast<char>(byte);
  return DosError::Ok;
}

DosError TextFile::ReadByte(char& byte, bool& got) {
  byte = 0;
  got = false;
  if (const DosError error = CheckReadable(); error != DosError::Ok) return error;
  if (begin_ == end_) {
    if (const DosError error = Fill(); error != DosError::Ok) return error;
    if (begin_ == end_) return DosError::Ok;
  }
  byte = buffer_[begin_++];
  got = true;
  return DosError::Ok;
}

bool TextFile::AtEnd() {
  if (fd_ < 0 || writing_) return true;
  int byte = 0;
  const DosError error = Peek(byte);
  if (error != DosError::Ok) {
    pending_error_ = error;  // the next read reports it
    return true;
  }
  return byte < 0;
}

DosError TextFile::WriteLine(std::string_view text) {
  if (fd_ < 0) return Failed(DosError::FileNotOpen, {}, host_path_, 0);
  if (!writing_) return Failed(DosError::FileNotOpenForOutput, {}, host_path_, 0);
  // One write() per line on an O_APPEND descriptor: the kernel places it at the
  // end as a whole, so lines from doors on other nodes never interleave.
  std::string bytes;
  bytes.reserve(text.size() + 2);
  bytes.append(text);
  bytes.append("\r\n");
  // Whole or not at all: a torn line on a full disk would have the next node's
  // line run on from it. Room past the end is reserved first; where the file
  // system cannot reserve, a write that the disk cuts short is taken back.
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, info.st_size, static_cast<off_t>(bytes.size())) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
      return Failed(DosError::DiskWriteError, {}, host_path_, errno);
    }
  }
  for (;;) {
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      const int host_errno = errno;
      const DosError error = DosErrorFromErrno(host_errno);
      return Failed(error == DosError::FileNotFound ? DosError::DiskWriteError : error, {}, host_path_,
                    host_errno);
    }
    if (static_cast<std::size_t>(put) == bytes.size()) return DosError::Ok;
    // Short only when the disk is full. The piece is cut off again while it is
    // still the file's end; a line another node added after it is never cut.
    const off_t after = ::lseek(fd_, 0, SEEK_CUR);
    struct stat now {};
    if (put > 0 && after >= put && ::fstat(fd_, &now) == 0 && now.st_size == after) {
      (void)!::ftruncate(fd_, after - put);
    }
    return Failed(DosError::DiskWriteError, {}, host_path_, ENOSPC);
  }
}

DosError TextFile::Close() {
  const DosError error = CloseDescriptor(fd_, host_path_);
  Reset();
  return error;
}

// ---------------------------------------------------------------------------
// RecordFile

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

DosError RecordFile::Open(std::string_view dos_name, std::uint16_t record_size) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  position_ = 0;
  host_path_.clear();
  record_size_ = record_size;
  // The DOS access code sits in the low three bits and says what the door may
  // do; the sharing bits above them (48 = deny-read) have no host counterpart.
  // A record file is only ever read, so read/write access opens read-only on the
  // host: a file the sysop made read-only (or another user's) still reads.
  int flags = O_RDONLY;
  switch (InstalledFiles().OpenMode() & 0x07) {
    case 0:
    case 2:
      flags = O_RDONLY;
      break;
    case 1:
      flags = O_WRONLY;
      break;
    default:
      return Failed(DosError::InvalidAccessCode, dos_name, {}, 0);
  }
  const DosError error = OpenByName(dos_name, flags, fd_, host_path_);
  if (error != DosError::Ok) host_path_.clear();
  return error;
}

DosError RecordFile::Seek(std::uint32_t record) {
  if (fd_ < 0) return Failed(DosError::FileNotOpen, {}, host_path_, 0);
  position_ = static_cast<std::int64_t>(record) * record_size_;
  return DosError::Ok;
}

DosError RecordFile::Read(std::span<std::uint8_t> record) {
  if (fd_ < 0) return Failed(DosError::FileNotOpen, {}, host_path_, 0);
  // No room: never write past it.
  if (record.size() < record_size_) return Failed(DosError::ReadPastEnd, {}, host_path_, 0);
  std::size_t got_total = 0;
  while (got_total < record_size_) {
    const ssize_t got = ::pread(fd_, record.data() + got_total, record_size_ - got_total,
                                static_cast<off_t>(position_ + static_cast<std::int64_t>(got_total)));
    if (got < 0) {
      if (errno == EINTR) continue;
      const int host_errno = errno;
      return Failed(ReadError(host_errno), {}, host_path_, host_errno);
    }
    if (got == 0) break;
    got_total += static_cast<std::size_t>(got);
  }
  if (got_total < record_size_) return Failed(DosError::ReadPastEnd, {}, host_path_, 0);
  position_ += record_size_;
  return DosError::Ok;
}

DosError RecordFile::SizeInBytes(std::int64_t& bytes) {
  bytes = 0;
  if (fd_ < 0) return Failed(DosError::FileNotOpen, {}, host_path_, 0);
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return Failed(DosErrorFromErrno(errno), {}, host_path_, errno);
  bytes = static_cast<std::int64_t>(info.st_size);
  return DosError::Ok;
}

DosError RecordFile::Close() {
  const DosError error = CloseDescriptor(fd_, host_path_);
  position_ = 0;
  host_path_.clear();
  return error;
}

}  // namespace platform
