// Fuzzes the UTF-8 question: whatever the caller sends, the kit loses none of its own bytes, gets no extra ones, and nothing is held back for ever.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/encoding_probe.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using platform::host::EncodingProbe;

// `kept` is `all` with some bytes left out, the rest in order.
bool IsSubsequence(const std::string& kept, const std::string& all) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < all.size() && j < kept.size(); ++i) {
    if (all[i] == kept[j]) ++j;
  }
  return j == kept.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  EncodingProbe probe;
  probe.Outgoing("\x1b[6n\b\b\b\b");
  std::string all;
  std::string data;
  bool probed = false;
  bool finished = false;
  while (input.remaining_bytes() > 0) {
    const std::string burst = input.ConsumeRandomLengthString(32);
    all += burst;
    probe.Incoming(burst, data);
    if (probe.ProbeDue()) {
      probe.TakeProbe();
      probed = true;
    }
    if (probed && !finished && (probe.Answered() || input.ConsumeBool())) {
      std::string erase;
      probe.Finish(data, erase);
      finished = true;
      fuzz_support::Require(erase.rfind("\r  ", 0) == 0, "the erase blanks the row's first two cells");
    }
    if (finished && input.ConsumeBool()) probe.ReleaseHeld(data);
  }
  std::string erase;
  if (probed && !finished) probe.Finish(data, erase);
  probe.ReleaseHeld(data);
  fuzz_support::Require(IsSubsequence(data, all), "the kit's bytes come in order and from the caller");
  // Two answers of at most 16 bytes each, and only once the probe has gone out.
  const std::size_t taken_out = all.size() - data.size();
  fuzz_support::Require(taken_out <= (probed ? 32u : 0u), "only the probe's answers are taken out");
  return 0;
}
