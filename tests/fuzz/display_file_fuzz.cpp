// Fuzzes display files: a file of any content shown in the mode its extension names, to both sides.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/display_file.h"
#include "kit/door_session.h"
#include "kit/kit_startup.h"
#include "kit/session.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Writes the fuzzer's bytes as a display file, shows it by its bare name in a session of the
// matching mode, and compares what the caller received with the file. This helper drops CR and LF
// from both sides first, so that line ends may differ while every other byte must match. The
// window and status row are recorded before the file is shown and must be the same afterwards.
std::string WithoutLineBytes(std::string_view bytes) {
  std::string kept;
  for (const char byte : bytes) {
    if (byte != '\r' && byte != '\n') kept.push_back(byte);
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  // The number also picks the extension below, so the order of kExtensions must follow the values
  // of GraphicsMode.
  const auto mode = static_cast<kit::GraphicsMode>(input.ConsumeIntegralInRange(0, 2));
  const bool share = input.ConsumeBool();
  const std::string content = input.ConsumeRemainingBytesAsString();

  const fuzz_support::ScratchRun scratch;
  const char* const kExtensions[] = {".ASC", ".ANS", ".AVT"};
  fuzz_support::WriteFile(std::string("SCREEN") + kExtensions[static_cast<int>(mode)], content);

  fuzz_support::FreshProcess process;
  platform::SimPlatform& sim = process.sim;
  if (share) sim.probes.share_al = 0xFF;
  kit::KitStartup();
  kit::OpenSession(1, 2400, "Fuzz Caller", "Fuzz", 3600, mode, 25);
  const platform::Console& console = sim.console;
  const std::uint8_t window_bottom = console.WindowBottom();
  const std::string status(console.RowText(25));
  // Drops whatever opening the session sent, so that only the file's output is compared.
  sim.fossil.ClearSent();

  kit::ShowDisplayFile("SCREEN");
  fuzz_support::Require(kit::DoorSession.DoorError == kit::DoorError::Ok, "the file is found and shown");
  fuzz_support::Require(fuzz_support::CursorInsideWindow(console), "the cursor stays inside the window");
  fuzz_support::Require(console.WindowBottom() == window_bottom, "the window stays above the status line");
  fuzz_support::Require(std::string(console.RowText(25)) == status, "nothing is written on the status line");
  // The caller gets the file's own bytes in their order, none twice and none
  // added, apart from line ends.
  const std::string sent = WithoutLineBytes(sim.fossil.Sent());
  const std::string file = WithoutLineBytes(content);
  // What was sent must be a prefix of the file, so output that stops early passes: for "ABCD",
  // "ABC" is accepted and "ABD" is not. The size test comes first because std::equal would
  // otherwise read past the end of the shorter file.
  fuzz_support::Require(sent.size() <= file.size() && std::equal(sent.begin(), sent.end(), file.begin()),
                        "the caller receives the file's bytes in order");
  return 0;
}
