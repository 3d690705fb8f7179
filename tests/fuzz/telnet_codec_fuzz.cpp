// Fuzzes the telnet codec: wire bytes fed at once, cut at chosen points and one by one give the same data and answers.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/telnet_codec.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// What one feeding gives on each side: the bytes delivered by Receive, and those the codec wants
// sent back over the wire.
struct Outcome {
  std::string data;
  std::string answers;
};

// Each call uses a codec of its own, so no state passes between the feedings. An empty list of
// lengths hands over the whole wire in one Receive.
Outcome Feed(const std::string& wire, const std::vector<std::size_t>& piece_lengths) {
  platform::host::TelnetCodec codec;
  codec.Start();
  Outcome outcome;
  // Whatever Start has queued counts as part of the answers, ahead of the replies to the wire.
  outcome.answers = codec.TakeWire();
  std::size_t at = 0;
  for (const std::size_t length : piece_lengths) {
    // The lengths may add up to more than the wire holds, and substr throws when its start lies
    // past the end.
    if (at >= wire.size()) break;
    codec.Receive(std::string_view(wire).substr(at, length), outcome.data);
    at += length;
  }
  // Bytes that the lengths do not cover go in as one last piece.
  if (at < wire.size()) codec.Receive(std::string_view(wire).substr(at), outcome.data);
  outcome.answers += codec.TakeWire();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  // The cuts cover at most 16 pieces of 64 bytes, 1024 in all; a longer wire ends in one large
  // piece. No cuts at all repeats the whole read.
  std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 16));
  for (std::size_t& length : cuts) length = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::string wire = input.ConsumeRemainingBytesAsString();

  const Outcome whole = Feed(wire, {});
  const Outcome cut = Feed(wire, cuts);
  const Outcome one_by_one = Feed(wire, std::vector<std::size_t>(wire.size(), 1));
  fuzz_support::Require(cut.data == whole.data, "cut reads give the data of one whole read");
  fuzz_support::Require(one_by_one.data == whole.data, "byte-by-byte reads give the data of one whole read");
  fuzz_support::Require(cut.answers == whole.answers, "cut reads give the answers of one whole read");
  fuzz_support::Require(one_by_one.answers == whole.answers,
                        "byte-by-byte reads give the answers of one whole read");
  fuzz_support::Require(whole.data.size() <= wire.size(), "data is never longer than the wire bytes");
  return 0;
}
