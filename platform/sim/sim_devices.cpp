// The simulated console, keyboard, speaker, probes and process.
#include "platform/sim/sim_devices.h"

#include <algorithm>

namespace platform {

// Plays scripted keys against the virtual clock and sums up recorded tones. PressAt keeps the
// queue sorted by due time, so the readers need only its front: KeyPressed compares it with the
// clock, while ReadKey moves the clock on to it.
bool SimKeyboard::KeyPressed() { return !keys_.empty() && keys_.front().at_ms <= clock_.Now(); }

std::uint8_t SimKeyboard::ReadKey() {
  if (keys_.empty()) return 0;
  if (keys_.front().at_ms > clock_.Now()) clock_.Advance(keys_.front().at_ms - clock_.Now());
  const std::uint8_t code = keys_.front().code;
  keys_.pop_front();
  return code;
}

void SimKeyboard::PressAt(std::int64_t at_ms, std::uint8_t key) {
  // The place after equal times keeps keys of one moment in the order pressed; strings and the 0
  // before a scan code depend on it.
  const auto after = std::upper_bound(keys_.begin(), keys_.end(), at_ms,
                                      [](std::int64_t t, const Key& k) { return t < k.at_ms; });
  keys_.insert(after, Key{at_ms, key});
}

void SimKeyboard::PressAt(std::int64_t at_ms, std::string_view keys) {
  for (const char key : keys) PressAt(at_ms, static_cast<std::uint8_t>(key));
}

void SimKeyboard::PressScanAt(std::int64_t at_ms, std::uint8_t scan_code) {
  PressAt(at_ms, std::uint8_t{0});
  PressAt(at_ms, scan_code);
}

std::optional<std::int64_t> SimKeyboard::NextKeyTime() const {
  if (keys_.empty()) return std::nullopt;
  return keys_.front().at_ms;
}

std::vector<std::uint16_t> SimSpeaker::Tones() const {
  std::vector<std::uint16_t> tones;
  for (const Event& event : events_) {
    // Hertz 0 marks a silence, so Sound(0) is counted by Silences, not listed here.
    if (event.hertz != 0) tones.push_back(event.hertz);
  }
  return tones;
}

int SimSpeaker::Silences() const {
  return static_cast<int>(std::count_if(events_.begin(), events_.end(),
                                        [](const Event& e) { return e.hertz == 0; }));
}

}  // namespace platform
