// Fuzzes the drop file reader: any DORINFO1.DEF read, then a session opened from it and its status line drawn.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/door_session.h"
#include "kit/drop_file.h"
#include "kit/input.h"
#include "kit/kit_startup.h"
#include "kit/session.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// What the caller received from a session opened from this drop file and ended
// by a key or by the kit.
std::string RunSession(const std::string& content, bool share) {
  // Everything the session reads and writes is set up anew in each call, so two calls differ only
  // by their arguments.
  const fuzz_support::ScratchRun scratch;
  fuzz_support::WriteFile("DORINFO1.DEF", content);

  fuzz_support::FreshProcess process;
  platform::SimPlatform& sim = process.sim;
  if (share) sim.probes.share_al = 0xFF;
  kit::KitStartup();
  // RunToEnd tells a normal return from a process exit, and here only the return is accepted.
  const fuzz_support::Ending read = fuzz_support::RunToEnd([] { kit::ReadDropFile(""); });
  fuzz_support::Require(!read.ended, "reading a drop file never ends the process");
  fuzz_support::Require(kit::DoorSession.DoorError == kit::DoorError::Ok, "a drop file that opens is read");
  fuzz_support::Require(kit::DoorSession.UserAlias == kit::DoorSession.UserName, "the alias is the name");

  kit::OpenSessionFromDropFile(25);
  fuzz_support::Require(kit::DoorSession.ComPort >= 1, "the port is at least COM1");
  fuzz_support::Require(kit::DoorSession.SecondsLeft <= 60000, "the time left is at most 60000 seconds");
  // Set from the clock's present value, so the key is still to come when the wait starts. It
  // bounds the wait when the kit does not end the session first, as with little time left.
  sim.keyboard.PressAt(sim.clock.Now() + 1500, 'x');
  const fuzz_support::Ending waited = fuzz_support::RunToEnd([] { kit::WaitKey(); });
  // Both ways out are valid: the key returns from WaitKey, or the kit exits, and then only with
  // code 0.
  fuzz_support::Require(!waited.ended || waited.exit_code == 0, "a session ended by the kit exits with 0");
  fuzz_support::Require(fuzz_support::CursorInsideWindow(sim.console), "the cursor stays inside the window");
  fuzz_support::Require(fuzz_support::SysopTerminalHoldsOnlyItsOwnCodes(sim.console),
                        "the caller's name reaches the sysop's terminal only as glyphs");
  return sim.fossil.Sent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  // The provider takes this from the end of the input, so the bytes before it reach the reader
  // unchanged and a real drop file with one byte added works as a seed.
  const bool share = input.ConsumeBool();
  const std::string content = input.ConsumeRemainingBytesAsString();
  const std::string sent = RunSession(content, share);
  // The second run keeps the share setting and all but the name, so any difference in the bytes
  // sent must come from the name.
  fuzz_support::Require(sent == RunSession(fuzz_support::WithPlainName(content), share),
                        "nothing of the caller's name reaches the caller's terminal");
  return 0;
}
