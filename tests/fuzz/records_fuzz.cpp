// Fuzzes the CONFIG.RA and LASTCALL.BBS decoders: fields stay inside their bytes and survive a round trip.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/callers_list.h"
#include "app/ra_records.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using app::kLastCallRecordSize;

// A decoded text is the first bytes of its field's characters, never longer than the field.
template <std::size_t N>
bool InsideField(const platform::PascalText<N>& text, std::span<const std::uint8_t> record,
                 std::size_t offset, std::size_t width) {
  // The byte at offset is the length, so the characters start one further on. The caller's name at
  // 1 with width 35 fills bytes 2 to 36, just before the handle's length byte at 37. The test
  // against the record's end must come first, as the comparison below reads that many bytes
  // without a bound of its own.
  if (text.Length() > width || offset + 1 + text.Length() > record.size()) return false;
  // Where char is signed, a byte of 0x80 or more would compare as negative without the cast.
  return std::equal(text.View().begin(), text.View().end(), record.begin() + static_cast<std::ptrdiff_t>(offset + 1),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Checks the form meant for showing, not the stored text: the decoded text itself may hold control
// bytes from the record.
bool ShowsNoControl(const platform::Text& text) {
  const platform::Text visible = app::VisibleText(text);
  return std::none_of(visible.View().begin(), visible.View().end(),
                      [](char c) { return fuzz_support::IsControl(static_cast<unsigned char>(c)); });
}

// Compares field by field what was decoded, so record bytes that reach no field do not count. A
// field added to the record has to be added here too, or the round trip no longer covers it.
bool SameLastCall(const app::LastCallRecord& a, const app::LastCallRecord& b) {
  return a.Node == b.Node && a.CallerName == b.CallerName && a.CallerHandle == b.CallerHandle &&
         a.Location == b.Location && a.Baud == b.Baud && a.Times == b.Times && a.LogOn == b.LogOn &&
         a.LogOff == b.LogOff && a.Attribute == b.Attribute;
}

// Takes a span of fixed size, so a record of another length does not compile.
void CheckLastCall(std::span<const std::uint8_t, kLastCallRecordSize> bytes) {
  const app::LastCallRecord record = app::DecodeLastCall(bytes);
  fuzz_support::Require(InsideField(record.CallerName, bytes, 1, 35), "the name stays in its field");
  fuzz_support::Require(InsideField(record.CallerHandle, bytes, 37, 35), "the handle stays in its field");
  fuzz_support::Require(InsideField(record.Location, bytes, 73, 25), "the location stays in its field");
  fuzz_support::Require(InsideField(record.LogOn, bytes, 105, 5), "the log-on time stays in its field");
  fuzz_support::Require(InsideField(record.LogOff, bytes, 111, 5), "the log-off time stays in its field");
  // Converting the five fields to one text type lets a single loop go over them.
  for (const platform::Text& text : {platform::Text(record.CallerName), platform::Text(record.CallerHandle),
                                     platform::Text(record.Location), platform::Text(record.LogOn),
                                     platform::Text(record.LogOff)}) {
    fuzz_support::Require(ShowsNoControl(text), "a caller's text shows no control byte");
  }
  // The round trip starts from the decoded record, not from the raw bytes: encoding need not give
  // back the input bytes, only a record that decodes to the same fields.
  const auto encoded = app::EncodeLastCall(record);
  fuzz_support::Require(SameLastCall(app::DecodeLastCall(encoded), record), "a record survives a round trip");
}

void CheckConfig(std::span<const std::uint8_t, app::kConfigRecordSize> bytes) {
  const app::ConfigRecord config = app::DecodeConfig(bytes);
  // The width is the distance to the next field less one for the length byte.
  fuzz_support::Require(InsideField(config.BoardName, bytes, app::kBoardNameOffset,
                                    app::kOperatorNameOffset - app::kBoardNameOffset - 1),
                        "the board name stays before the sysop's name");
  fuzz_support::Require(InsideField(config.OperatorName, bytes, app::kOperatorNameOffset, 35),
                        "the sysop's name stays in its field");
  // 255 is the most a length byte can state.
  fuzz_support::Require(InsideField(config.SystemLogPath, bytes, app::kSystemLogPathOffset, 255),
                        "the log path stays in its field");
  const app::ConfigRecord again = app::DecodeConfig(app::EncodeConfig(config));
  fuzz_support::Require(again.BoardName == config.BoardName && again.OperatorName == config.OperatorName &&
                            again.SystemLogPath == config.SystemLogPath,
                        "a configuration survives a round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // Walks whole records only; a shorter rest at the end is skipped, which keeps the subspan below
  // inside the input.
  for (std::size_t at = 0; at + kLastCallRecordSize <= size; at += kLastCallRecordSize) {
    CheckLastCall(bytes.subspan(at).first<kLastCallRecordSize>());
  }
  // The bytes also stand for the used part of CONFIG.RA, from the board name on.
  std::array<std::uint8_t, app::kConfigRecordSize> config{};
  // Input beyond the end of the record is cut off. Bytes before the board name, and those a short
  // input does not reach, stay zero from the initialiser.
  std::copy_n(data, std::min(size, config.size() - app::kBoardNameOffset),
              config.begin() + static_cast<std::ptrdiff_t>(app::kBoardNameOffset));
  CheckConfig(config);
  return 0;
}
