// The seam between the callers list and a BBS's own records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bbs/call.h"
#include "platform/pascal_text.h"

namespace bbs {

// What a store is opened with.
struct StoreContext {
  // The BBS directory as the sysop gave it: for RemoteAccess a DOS-style name
  // that platform::Files resolves (drive letters, any case); for the others the
  // host path of the install root, already resolved.
  std::string root;
  // The machine's clock, in Unix seconds: "today" is its local date under the
  // TZ the door runs with.
  std::int64_t now = 0;
  // One line for the sysop on stderr (a store that cannot be read says so here
  // and lists nothing).
  std::function<void(std::string)> note;
  // The board's and the sysop's names as this run's drop file gives them
  // (DOOR32.SYS line 4; DORINFO lines 1-3), empty where it does not: for a BBS
  // whose own files lack them.
  Text drop_file_board;
  Text drop_file_sysop;
};

// A BBS's record of the day's calls. Reading changes nothing on disk and copes
// with a BBS that writes at the same time; a store holds only what the list
// shows, never the passwords, addresses or phone numbers beside it.
class Store {
 public:
  virtual ~Store() = default;
  virtual Text BoardName() const = 0;
  virtual Text SysopName() const = 0;
  // The next of today's calls that the BBS lets others see, oldest log-on
  // first; none once there are no more.
  virtual std::optional<Call> NextCall() = 0;
  // Where the door's own start and end lines go when --log does not say:
  // none for a BBS whose log the door does not know.
  virtual std::optional<std::string> SystemLogPath() const { return std::nullopt; }
  // Done with the calls (RemoteAccess closes LASTCALL.BBS here, with checking on).
  virtual void Close() {}
};

}  // namespace bbs
