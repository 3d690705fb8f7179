// Fuzzes the terminal key decoder: keys come in whole pairs, output stays bounded, and no input holds it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "platform/host/terminal_keys.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace platform::host;

const std::set<std::uint8_t> kScanCodes = {
    kScanCtrlAt, kScanShiftTab, kScanF1,      kScanF1 + 1, kScanF1 + 2,  kScanF1 + 3,
    kScanF1 + 4, kScanF1 + 5,   kScanF1 + 6,  kScanF1 + 7, kScanF1 + 8,  kScanF1 + 9,
    kScanHome,   kScanUp,       kScanPageUp,  kScanLeft,   kScanRight,   kScanEnd,
    kScanDown,   kScanPageDown, kScanInsert,  kScanDelete, kScanF11,     kScanF12};

// Every 0 is followed by the scan code of a key the decoder knows.
bool WholeKeys(const std::string& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '\0') continue;
    if (i + 1 >= keys.size() || kScanCodes.count(static_cast<std::uint8_t>(keys[i + 1])) == 0) {
      return false;
    }
    ++i;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  TerminalKeys keys;
  std::string decoded;
  std::size_t fed = 0;
  std::size_t timeouts = 0;
  while (input.remaining_bytes() > 0) {
    const std::string burst = input.ConsumeRandomLengthString(48);
    keys.Feed(burst);
    fed += burst.size();
    if (input.ConsumeBool()) {
      keys.Timeout();
      ++timeouts;
      fuzz_support::Require(!keys.Pending(), "a timeout leaves no sequence pending");
    }
    decoded += keys.TakeAll();
  }
  // Enter always gets through, whatever came before it.
  keys.Feed('\r');
  fuzz_support::Require(!keys.Pending(), "CR ends any sequence");
  const std::string last = keys.TakeAll();
  fuzz_support::Require(!last.empty() && last.back() == '\r', "CR after any input is the Enter key");
  decoded += last;
  fuzz_support::Require(decoded.size() <= 2 * (fed + timeouts + 1), "at most two key bytes per byte or timeout");
  fuzz_support::Require(WholeKeys(decoded), "a key without a character is 0 and a known scan code");
  return 0;
}
