// The host services wired together and installed for main.
#include "platform/host/host_platform.h"

#include <cstdio>
#include <set>

#include "platform/host/host_clock.h"
#include "platform/host/host_fossil.h"
#include "platform/host/host_keyboard.h"
#include "platform/host/host_probes.h"
#include "platform/host/host_signals.h"
#include "platform/host/host_state.h"
#include "platform/host/screen_dump.h"
#include "platform/host/terminal_console.h"

namespace platform::host {
namespace {

// The host driver as the kit sees it, remembering which ports the kit holds
// open: a hangup signal is then the caller's line's news, and the keyboard
// leaves the ending to the kit.
class LineTrackingFossil : public Fossil {
 public:
  explicit LineTrackingFossil(HostFossil& driver) : driver_(driver) {}

  bool AnyLineOpen() const { return !open_ports_.empty(); }

  std::uint16_t Transmit(std::uint16_t port, std::uint8_t character) override {
    return driver_.Transmit(port, character);
  }
  std::uint8_t Receive(std::uint16_t port) override { return driver_.Receive(port); }
  std::uint16_t Status(std::uint16_t port) override { return driver_.Status(port); }
  // A session the kit opens on a line that could not be opened at all ends at
  // once: the driver's note says why, and the BBS must not see a success. A
  // hang-up while the line waited for its caller ends as any hang-up does.
  std::uint16_t Initialise(std::uint16_t port) override {
    const std::uint16_t answer = driver_.Initialise(port);
    if (answer == kFossilSignature) {
      open_ports_.insert(port);
    } else if (!HangupSignalled()) {
      ExitProcess(kCallerLineUnusable);
    }
    return answer;
  }
  void Deinitialise(std::uint16_t port) override {
    driver_.Deinitialise(port);
    open_ports_.erase(port);
  }
  void FlushOutput(std::uint16_t port) override { driver_.FlushOutput(port); }
  void PurgeInput(std::uint16_t port) override { driver_.PurgeInput(port); }
  FossilInfo DriverInfo(std::uint16_t port) override { return driver_.DriverInfo(port); }

 private:
  HostFossil& driver_;
  std::set<std::uint16_t> open_ports_;
};

// The lines carry the sysop's texts and host names: shown, never obeyed.
void PrintLine(const std::string& line) {
  if (line.empty()) return;
  std::fputs(TerminalSafe(line).c_str(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace

struct HostPlatform::Impl {
  explicit Impl(const StartUp& start)
      : files(start.files),
        screen_dump(start.screen_dump),
        driver(HostFossil::WithSettings(start.lines, host.Waits())),
        fossil(*driver),
        console(TerminalConsole::ForStandardOutput(driver->UsesStdio())),
        keyboard(HostKeyboard::ForStandardInput(driver->UsesStdio(),
                                                [this] { return fossil.AnyLineOpen(); }, host.Waits())),
        clock(host.Waits()),
        process(start.command_line.arguments),
        notes(start.notes) {}

  // The terminal and the lines back as they were found; safe to repeat.
  void RestoreDevices() {
    keyboard->Restore();
    speaker.NoSound();
    console->RestoreTerminal();
    driver->RestoreAll();
  }

  // First made, last gone: the back ends watch and unwatch their descriptors
  // in it, and the signals are put back only after the devices are.
  HostState host;
  Files files;
  std::optional<std::string> screen_dump;
  std::unique_ptr<HostFossil> driver;
  LineTrackingFossil fossil;
  std::unique_ptr<TerminalConsole> console;
  std::unique_ptr<HostKeyboard> keyboard;
  HostClock clock;
  HostSpeaker speaker;
  HostProbes probes;
  HostProcess process;
  std::vector<std::string> notes;
  bool finished = false;
};

HostPlatform::HostPlatform(const StartUp& start) : impl_(std::make_unique<Impl>(start)) {
  HostFossil* driver = impl_->driver.get();
  TerminalConsole* console = impl_->console.get();
  WaitSet& waits = impl_->host.Waits();
  waits.AddBeforeWait([driver] { driver->FlushAll(); });
  waits.AddBeforeWait([console] { console->Redraw(); });
  // The status line's clocks are seen on the sysop's terminal, or in the screen
  // image kept at the end; otherwise an idle door need not wake for them.
  const bool image_kept = impl_->screen_dump.has_value();
  impl_->clock.SetClocksSeen([console, image_kept] { return image_kept || console->Drawing(); });
  impl_->clock.SetCarrierAsked([driver] { return driver->AsksForCarrier(); });
  Installed() = Services{
      .console = impl_->console.get(),
      .keyboard = impl_->keyboard.get(),
      .clock = &impl_->clock,
      .speaker = &impl_->speaker,
      .files = &impl_->files,
      .probes = &impl_->probes,
      .fossil = &impl_->fossil,
      .process = &impl_->process,
  };
}

HostPlatform::~HostPlatform() {
  if (!impl_->finished) {
    impl_->driver->FlushAll();
    impl_->console->Redraw();
    impl_->RestoreDevices();
  }
  Installed() = {};
}

int HostPlatform::Finish(const ProcessEnded& ended) {
  if (impl_->finished) return ended.exit_code;
  impl_->finished = true;
  impl_->driver->FlushAll();
  impl_->console->Redraw();
  impl_->RestoreDevices();
  const std::string dump_failure = WriteScreenDumpIfAsked(*impl_->console, impl_->screen_dump);
  // Only now is the terminal fit for plain lines again.
  PrintLine(ended.message);
  PrintLine(ended.hint);
  for (const std::string& note : impl_->notes) PrintLine(note);
  for (const std::string& note : impl_->process.TakeNotes()) PrintLine(note);
  for (const std::string& note : impl_->driver->TakeNotes()) PrintLine(note);
  PrintLine(dump_failure);
  std::fflush(stderr);
  return ended.exit_code;
}

}  // namespace platform::host
