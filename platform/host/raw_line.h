// A line of raw bytes on a descriptor the BBS hands down.
#pragma once

#include <string>

#include "platform/host/line.h"

namespace platform::host {

// Raw bytes on a descriptor the BBS hands down (a socket or a pty), both ways,
// with no protocol. The descriptor stays the BBS's: it is never closed here.
class RawLine : public Line {
 public:
  explicit RawLine(int fd) : fd_(fd) {}
  std::string Describe() const override { return "raw descriptor " + std::to_string(fd_); }
  bool CheckInherited(std::string& error) const override {
    return CheckInheritedDescriptor(fd_, InheritedUse::Raw, error);
  }

 protected:
  bool OpenDevice(std::string& error) override { return Adopt(fd_, fd_, error); }

 private:
  int fd_;
};

}  // namespace platform::host
