// The host realisation of every platform service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/start_up.h"
#include "platform/process.h"
#include "platform/services.h"

namespace platform::host {

// The host realisation of every service, installed into platform::Installed().
// main makes one, runs the door, and hands the ProcessEnded to Finish, the one
// place for the final duties.
class HostPlatform {
 public:
  // With the settings start-up decided; nothing is opened yet.
  explicit HostPlatform(const StartUp& start);
  ~HostPlatform();
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  // Final duties of every end: the caller's output leaves, the sysop's terminal
  // is restored, DOOR_SCREEN_DUMP is written, the message, start-up's and the
  // driver's notes go to stderr. Returns the exit code.
  int Finish(const ProcessEnded& ended);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::host
