// Fuzzes the readers of Synchronet's and ENiGMA½'s texts: main.ini, logon.jsonl
// and the log-off file as one BBS root, the HJSON board name and session ids.
// Every call is whole and the reading ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bbs/enigma_store.h"
#include "bbs/synchronet_store.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)bbs::HjsonBoardName(input);
  (void)bbs::EnigmaSessionNode(input.substr(0, 64));
  (void)bbs::ParseEnigmaTimestamp(input.substr(0, 40));

  // Three files from one input, split at the first two NUL bytes.
  const std::size_t first = input.find('\0');
  const std::size_t second = first == std::string_view::npos ? first : input.find('\0', first + 1);
  const std::string_view ini = input.substr(0, first);
  const std::string_view log_ons = first == std::string_view::npos ? std::string_view() : input.substr(first + 1, second - first - 1);
  const std::string_view log_offs = second == std::string_view::npos ? std::string_view() : input.substr(second + 1);

  fuzz_support::ScratchRun run;
  fuzz_support::WriteFile("sbbs/ctrl/main.ini", ini);
  fuzz_support::WriteFile("sbbs/data/logon.jsonl", log_ons);
  // 2026-12-22 in the UTC of the fuzzing process.
  fuzz_support::WriteFile("sbbs/data/logs/122226.lol", log_offs);
  bbs::StoreContext context;
  context.root = (fuzz_support::ScratchDirectory() / "sbbs").string();
  context.now = 1'797'940'800;  // 2026-12-22 12:00 UTC
  const auto store = bbs::OpenSynchronetStore(context);
  (void)store->BoardName();
  (void)store->SysopName();
  std::size_t lines = 1;
  for (const char c : log_ons) lines += c == '\n' ? 1 : 0;
  std::size_t calls = 0;
  while (const auto call = store->NextCall()) {
    ++calls;
    fuzz_support::Require(calls <= lines, "no more calls than lines");
    fuzz_support::Require(call->LogOn.Length() == 5, "a log-on is HH:MM");
    fuzz_support::Require(call->Online || call->LogOff.Length() <= 5, "a log-off fits its cell");
  }
  return 0;
}
