// Simulated console, keyboard, speaker, probes and process for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/probes.h"
#include "platform/process.h"
#include "platform/sim/sim_clock.h"

namespace platform {

// The emulated console with its bell counted instead of rung.
class SimConsole : public Console {
 public:
  int Bells() const { return bells_; }

 protected:
  void Bell() override { ++bells_; }

 private:
  int bells_ = 0;
};

// Keys scripted at virtual times.
class SimKeyboard : public Keyboard {
 public:
  explicit SimKeyboard(SimClock& clock) : clock_(clock) {}

  bool KeyPressed() override;
  // Takes the next key that is due; with none due it waits (virtual time moves
  // to the next scripted key); with none scripted at all it returns 0.
  std::uint8_t ReadKey() override;
  std::uint8_t ShiftState() override { return shift_state_; }
  void SetBreakCheck(bool on) override { break_check_ = on; }

  // A key with a character, due at virtual time at_ms.
  void PressAt(std::int64_t at_ms, std::uint8_t key);
  void PressAt(std::int64_t at_ms, std::string_view keys);
  // A key without a character: 0, then its scan code.
  void PressScanAt(std::int64_t at_ms, std::uint8_t scan_code);
  void Press(std::uint8_t key) { PressAt(clock_.Now(), key); }

  void SetShiftState(std::uint8_t state) { shift_state_ = state; }
  bool BreakCheck() const { return break_check_; }
  std::size_t KeysLeft() const { return keys_.size(); }
  std::optional<std::int64_t> NextKeyTime() const;

 private:
  struct Key {
    std::int64_t at_ms;
    std::uint8_t code;
  };
  SimClock& clock_;
  std::deque<Key> keys_;  // kept in order of time
  std::uint8_t shift_state_ = 0;
  bool break_check_ = true;
};

// Records every tone; audible unless a test makes it silent.
class SimSpeaker : public Speaker {
 public:
  struct Event {
    std::int64_t at_ms;
    std::uint16_t hertz;  // 0: silenced
  };
  explicit SimSpeaker(SimClock& clock) : clock_(clock) {}
  void Sound(std::uint16_t hertz) override { events_.push_back({clock_.Now(), hertz}); }
  void NoSound() override { events_.push_back({clock_.Now(), 0}); }
  bool CanSound() const override { return audible_; }
  void SetAudible(bool audible) { audible_ = audible; }

  // The frequencies sounded, in order, without the silences.
  std::vector<std::uint16_t> Tones() const;
  const std::vector<Event>& Events() const { return events_; }
  int Silences() const;

 private:
  SimClock& clock_;
  std::vector<Event> events_;
  bool audible_ = true;
};

// Probe answers as a test sets them; the defaults are plain DOS 5 with nothing loaded.
class SimProbes : public Probes {
 public:
  std::uint8_t DosMajorVersion() override {
    Record("dos-version");
    return dos_major;
  }
  std::uint8_t DosMinorVersion() override { return dos_minor; }
  std::uint8_t DesqviewProbe() override {
    Record("desqview");
    return desqview_al;
  }
  void DesqviewApiLevel() override { Record("desqview-api"); }
  std::uint8_t WindowsProbe() override {
    Record("windows");
    return windows_al;
  }
  std::uint8_t ShareProbe() override {
    Record("share");
    return share_al;
  }
  void DesqviewRelease() override { Record("desqview-release"); }
  void VirtualMachineRelease() override { Record("vm-release"); }

  std::uint8_t dos_major = 5;
  std::uint8_t dos_minor = 0;
  std::uint8_t desqview_al = 0xFF;
  std::uint8_t windows_al = 0x00;
  std::uint8_t share_al = 0x00;
  std::vector<std::string> calls;

 private:
  void Record(const char* what) { calls.emplace_back(what); }
};

class SimProcess : public Process {
 public:
  const std::vector<std::string>& Arguments() const override { return arguments; }
  std::vector<std::string> arguments;
};

}  // namespace platform
