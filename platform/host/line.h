// A caller's connection as the host FOSSIL driver sees it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/encoding_probe.h"
#include "platform/host/utf8_translation.h"
#include "platform/host/wait_set.h"

namespace platform::host {

// One caller's connection as the host FOSSIL driver sees it: data bytes in,
// data bytes out, and whether the caller is still there. A line moves bytes
// through its descriptors and never blocks for long: reads take only what has
// arrived, and a write that the peer does not drain within the stall timeout
// counts as a hang-up. Every failure of the connection reads as carrier lost,
// never as a signal or an exit.
class Line {
 public:
  static constexpr int kDefaultStallMilliseconds = 30'000;

  virtual ~Line();
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Makes the line ready (a listener waits for its caller here) and registers its
  // input with `waits` (when given, and outliving the line). False, with a
  // one-line reason in `error`, when it cannot be used.
  bool Open(std::string& error, WaitSet* waits = nullptr);
  bool IsOpen() const { return open_; }
  // Open and not known to have gone; asks the device nothing.
  bool Alive() const { return open_ && !gone_; }

  // Appends to `data` what the caller has sent, without waiting; at most
  // `max_bytes` raw bytes are read, the rest stays in the kernel.
  void ReadAvailable(std::string& data, std::size_t max_bytes);
  // Sends `data` (kit bytes) in as few writes as the peer allows; discarded once
  // the line has gone.
  void Send(std::string_view data);
  // False once the peer closed, reset or hung up (or, on a serial line, DCD fell).
  virtual bool CarrierPresent() { return open_ && !gone_; }
  // True when a lost carrier shows only when CarrierPresent asks the device (a
  // modem's DCD), not as a hang-up that wakes an idle wait.
  virtual bool CarrierOnlyByAsking() const { return false; }

  // For a line on a descriptor the BBS hands down: that the descriptor is open
  // and of the type the line's kind needs. Asked at start-up, before the door
  // opens any descriptor of its own, so that a number that names none of the
  // BBS's is seen as such. False with a one-line reason in `error`.
  virtual bool CheckInherited(std::string& error) const {
    (void)error;
    return true;
  }

  // What the driver's identification calls this line, e.g. "telnet socket 3".
  virtual std::string Describe() const = 0;
  // True when the line is the door's own standard input/output.
  virtual bool IsStdio() const { return false; }
  // Puts the device's modes back as they were found; the line stays usable.
  virtual void Restore() {}

  // ",utf8": CP437 out as UTF-8, UTF-8 in as CP437.
  void EnableUtf8() { utf8_ = Utf8Translation{}; }
  bool Utf8() const { return utf8_.has_value(); }
  // Neither ",utf8" nor ",cp437": once the kit's cursor-position request has
  // its answer, the caller's terminal is asked whether it takes UTF-8, and the
  // translation is set by what it says (none when it says nothing).
  void EnableEncodingProbe() { probe_.emplace(); }
  bool ProbesEncoding() const { return probe_.has_value(); }
  // True when the door speaks telnet on this line itself: a terminal answers
  // it directly, with no BBS converting in between.
  virtual bool NegotiatesTelnet() const { return false; }
  void SetStallMilliseconds(int milliseconds) { stall_milliseconds_ = milliseconds; }
  int InputDescriptor() const { return in_fd_; }

 protected:
  Line() = default;

  // Sets the descriptors up (through Adopt); called once, by Open.
  virtual bool OpenDevice(std::string& error) = 0;
  // Wire bytes from the peer to data bytes for the kit (telnet strips its protocol).
  virtual void Decode(std::string_view wire, std::string& data) { data.append(wire); }
  // Data bytes to wire bytes (telnet doubles IAC).
  virtual void Encode(std::string_view data, std::string& wire) { wire.append(data); }
  // Protocol answers owed to the peer after Decode.
  virtual std::string TakeReplies() { return {}; }

  // Checks that both descriptors are open and chooses how to write without
  // blocking, leaving the flags of the BBS's file description as they are.
  bool Adopt(int in_fd, int out_fd, std::string& error);
  void MarkGone();
  bool Gone() const { return gone_; }
  // Before a line waits for its peer: what the door has buffered leaves.
  void RunBeforeWait() {
    if (waits_ != nullptr) waits_->RunBeforeWait();
  }
  // Writes wire bytes, polling for room; a stall, a write error or a hang-up
  // signal while it waits marks the line gone.
  void WriteWire(std::string_view wire);

 private:
  long WriteSome(const char* bytes, std::size_t size);
  // Wire bytes from the peer to the kit's data: protocol stripped, the
  // probe's answers taken out, UTF-8 translated.
  void Take(std::string_view wire, std::string& data);
  // Sends the probe, waits a bounded time for its answers and sets the
  // translation by them; the caller's other bytes meanwhile go to `data`.
  void RunEncodingProbe(std::string& data);

  // How a write is kept from blocking, cheapest first.
  enum class WriteMode : std::uint8_t {
    Socket,       // send with MSG_DONTWAIT
    AsItIs,       // already non-blocking, or a regular file, which never blocks
    OwnOpening,   // a non-blocking description of the door's own for the same pipe or terminal
    FlagPerWrite  // O_NONBLOCK set for each write and put back after it
  };

  WaitSet* waits_ = nullptr;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int own_out_fd_ = -1;  // WriteMode::OwnOpening's descriptor, closed with the line
  WriteMode write_mode_ = WriteMode::FlagPerWrite;
  bool open_ = false;
  bool gone_ = false;
  int stall_milliseconds_ = kDefaultStallMilliseconds;
  std::optional<Utf8Translation> utf8_;
  std::optional<EncodingProbe> probe_;
  std::string wire_;        // Send's buffers, kept for the next send
  std::string translated_;
};

// A line from a setting (a DOOR_COM<n> value, --line): a kind of the line
// kinds' table with its argument, then options after commas. Nothing is opened
// yet. Null, with a reason in `error`, for a malformed value.
std::unique_ptr<Line> MakeLine(std::string_view setting, std::string& error);

// The descriptor number in "FD" text: digits only, within int range.
std::optional<int> ParseDescriptor(std::string_view text);

// What a handed-down descriptor must be: a connected socket, or (raw) a
// socket, a terminal or a pipe opened for both reading and writing.
enum class InheritedUse : std::uint8_t { Socket, Raw };

// Whether `fd` is open and fit for `use`; false with a one-line reason.
bool CheckInheritedDescriptor(int fd, InheritedUse use, std::string& error);

}  // namespace platform::host
