// The host FOSSIL driver: one line per port, chosen at start-up.
#include "platform/host/host_fossil.h"

#include <algorithm>
#include <string_view>

#include "platform/host/host_signals.h"
#include "platform/host/line.h"
#include "platform/host/line_settings.h"

namespace platform::host {
namespace {

constexpr std::size_t kPortCount = kFossilPortCount;
constexpr std::size_t kInputBufferSize = 4096;  // input read ahead of the kit
// Output: room for a whole page of the list with its prompt's first step, so
// that they leave in one write (and one segment) rather than two or three.
constexpr std::size_t kOutputBufferSize = 16384;
constexpr std::uint16_t kStatusAlwaysSet = 0x0008;        // AL bit 3
constexpr std::uint16_t kStatusOutputRoom = 0x2000;       // AH bit 5
constexpr std::uint16_t kStatusOutputEmpty = 0x4000;      // AH bit 6
constexpr std::uint32_t kReceiveWaitMilliseconds = 1000;  // a tick of the wait for a byte

}  // namespace

struct HostFossil::Impl {
  explicit Impl(WaitSet& wait_set) : waits(wait_set) {}

  struct Port {
    std::shared_ptr<Line> line;  // null: no setting, or an unusable one
    std::string problem;         // why a setting gave no line
    bool noted = false;          // the sysop has been told why this port has no driver
    bool failed = false;         // the line could not be opened
    std::string output;          // transmitted, not yet written
    std::string input;           // received, not yet taken by the kit
    std::size_t input_taken = 0;
    std::string identification;
  };

  WaitSet& waits;
  std::vector<Port> ports = std::vector<Port>(kPortCount);
  std::vector<std::string> notes;
  std::string unset_hint;

  // The port's line when it is open and usable; otherwise null, and the sysop is
  // told once why there is none.
  Line* Usable(std::uint16_t port) {
    if (port >= ports.size()) {
      if (notes.empty() || notes.back().find(PortName(port)) == std::string::npos) notes.push_back(NoSuchPort(port));
      return nullptr;
    }
    Port& p = ports[port];
    if (!p.line) {
      if (!p.noted) {
        p.noted = true;
        notes.push_back(!p.problem.empty() ? p.problem : NoLineForPort(port, unset_hint));
      }
      return nullptr;
    }
    return p.line->IsOpen() ? p.line.get() : nullptr;
  }

  void Flush(Port& p) {
    if (p.output.empty()) return;
    if (p.line && p.line->IsOpen()) p.line->Send(p.output);
    p.output.clear();
  }

  std::size_t InputWaiting(const Port& p) const { return p.input.size() - p.input_taken; }

  // Reads what has arrived, leaving the kernel to hold what the buffer cannot.
  void Fill(Port& p) {
    if (p.input_taken == p.input.size()) {
      p.input.clear();
      p.input_taken = 0;
    }
    const std::size_t waiting = InputWaiting(p);
    if (waiting < kInputBufferSize) p.line->ReadAvailable(p.input, kInputBufferSize - waiting);
  }

  bool Carrier(Port& p) { return !HangupSignalled() && p.line->CarrierPresent(); }

  std::uint16_t StatusBits(Port& p) {
    std::uint16_t status = kStatusAlwaysSet;
    if (Carrier(p)) status |= kStatusCarrier;
    if (InputWaiting(p) > 0) status |= kStatusInputWaiting;
    if (p.output.size() < kOutputBufferSize) status |= kStatusOutputRoom;
    if (p.output.empty()) status |= kStatusOutputEmpty;
    return status;
  }
};

HostFossil::HostFossil(WaitSet& waits) : impl_(std::make_unique<Impl>(waits)) {}

HostFossil::~HostFossil() {
  FlushAll();
  RestoreAll();
}

std::unique_ptr<HostFossil> HostFossil::WithSettings(const LineSettings& settings, WaitSet& waits) {
  std::unique_ptr<HostFossil> fossil(new HostFossil(waits));
  fossil->impl_->unset_hint = settings.unset_hint;
  for (std::size_t port = 0; port < kPortCount; ++port) {
    const auto& setting = settings.ports[port];
    if (!setting) continue;
    auto& entry = fossil->impl_->ports[port];
    entry.problem = setting->problem;
    if (!entry.problem.empty()) continue;
    entry.line = setting->line;
    if (entry.line) continue;
    // A setting written by hand rather than made by start-up: made and checked here, once.
    const LineSetting made = MakeLineSetting(setting->value, setting->source);
    entry.line = made.line;
    entry.problem = made.problem;
  }
  return fossil;
}

std::uint16_t HostFossil::Transmit(std::uint16_t port, std::uint8_t character) {
  // Every byte the door sends comes here: an open line is found without the
  // checks and notes that Usable makes for a port that has none.
  Impl::Port* open = port < impl_->ports.size() ? &impl_->ports[port] : nullptr;
  Line* line = open != nullptr && open->line && open->line->IsOpen() ? open->line.get() : impl_->Usable(port);
  if (line == nullptr) return 0;
  auto& p = impl_->ports[port];
  p.output.push_back(static_cast<char>(character));
  if (p.output.size() >= kOutputBufferSize) impl_->Flush(p);
  // No system call per byte: the carrier is as last seen.
  std::uint16_t status = kStatusAlwaysSet;
  if (!HangupSignalled() && line->Alive()) status |= kStatusCarrier;
  if (impl_->InputWaiting(p) > 0) status |= kStatusInputWaiting;
  if (p.output.size() < kOutputBufferSize) status |= kStatusOutputRoom;
  if (p.output.empty()) status |= kStatusOutputEmpty;
  return status;
}

std::uint8_t HostFossil::Receive(std::uint16_t port) {
  Line* line = impl_->Usable(port);
  if (line == nullptr) return 0;
  auto& p = impl_->ports[port];
  impl_->Flush(p);
  impl_->Fill(p);
  while (impl_->InputWaiting(p) == 0) {
    // A real driver would wait for ever; with the caller gone there is nothing to wait for.
    if (!impl_->Carrier(p)) return 0;
    impl_->waits.WaitForInput(kReceiveWaitMilliseconds);
    impl_->Fill(p);
  }
  return static_cast<std::uint8_t>(p.input[p.input_taken++]);
}

std::uint16_t HostFossil::Status(std::uint16_t port) {
  Line* line = impl_->Usable(port);
  if (line == nullptr) return 0;
  auto& p = impl_->ports[port];
  impl_->Flush(p);
  impl_->Fill(p);
  return impl_->StatusBits(p);
}

std::uint16_t HostFossil::Initialise(std::uint16_t port) {
  if (port < impl_->ports.size()) {
    auto& p = impl_->ports[port];
    if (p.line && !p.line->IsOpen() && !p.failed) {
      std::string error;
      if (!p.line->Open(error, &impl_->waits)) {
        p.failed = true;
        impl_->notes.push_back(LineNotOpened(port, error));
        return 0;
      }
      p.identification = "Quorva host FOSSIL (" + p.line->Describe() + (p.line->Utf8() ? ", UTF-8" : "") + ")";
    }
  }
  // Without a driver the answer is not 1954h, as under DOS without a FOSSIL.
  return impl_->Usable(port) != nullptr ? kFossilSignature : 0;
}

void HostFossil::Deinitialise(std::uint16_t port) {
  Line* line = impl_->Usable(port);
  if (line == nullptr) return;
  impl_->Flush(impl_->ports[port]);
  // The descriptor stays open: it is the BBS's, and the door is about to end.
  impl_->waits.Unwatch(line->InputDescriptor());
}

void HostFossil::FlushOutput(std::uint16_t port) {
  // What is buffered leaves before the door next sleeps, asks the line anything
  // or ends, which is as soon as the caller could tell it apart; writing it here
  // would part a page from the prompt step that follows it on the wire. A port
  // without a line is still noted for the sysop, as by every other call.
  impl_->Usable(port);
}

void HostFossil::PurgeInput(std::uint16_t port) {
  if (impl_->Usable(port) == nullptr) return;
  auto& p = impl_->ports[port];
  // Input only, and before the buffered output leaves: a caller who answers
  // the moment a page has arrived answers after this purge, and is heard.
  // What has arrived but not been read goes too; reading until nothing is
  // left, bounded so that a flood cannot keep the door here.
  for (int round = 0; round < 16; ++round) {
    p.input.clear();
    p.input_taken = 0;
    impl_->Fill(p);
    if (p.input.empty()) break;
  }
  p.input.clear();
  p.input_taken = 0;
}

FossilInfo HostFossil::DriverInfo(std::uint16_t port) {
  FossilInfo info;
  if (impl_->Usable(port) == nullptr) {
    static const char kNone[] = "";
    info.identification = kNone;
    return info;
  }
  auto& p = impl_->ports[port];
  info.identification = p.identification.c_str();
  info.input_buffer_size = static_cast<std::uint16_t>(kInputBufferSize);
  info.input_free = static_cast<std::uint16_t>(kInputBufferSize - std::min(kInputBufferSize, impl_->InputWaiting(p)));
  info.output_buffer_size = static_cast<std::uint16_t>(kOutputBufferSize);
  info.output_free = static_cast<std::uint16_t>(kOutputBufferSize - std::min(kOutputBufferSize, p.output.size()));
  return info;
}

void HostFossil::FlushAll() {
  for (auto& p : impl_->ports) impl_->Flush(p);
}

bool HostFossil::UsesStdio() const {
  for (const auto& p : impl_->ports) {
    if (p.line && p.line->IsStdio()) return true;
  }
  return false;
}

bool HostFossil::AsksForCarrier() const {
  for (const auto& p : impl_->ports) {
    if (p.line && p.line->CarrierOnlyByAsking()) return true;
  }
  return false;
}

std::vector<std::string> HostFossil::TakeNotes() {
  std::vector<std::string> taken;
  taken.swap(impl_->notes);
  return taken;
}

void HostFossil::RestoreAll() {
  // Ports that share a setting share its line: each is put back once.
  std::vector<const Line*> restored;
  for (auto& p : impl_->ports) {
    if (!p.line || std::find(restored.begin(), restored.end(), p.line.get()) != restored.end()) continue;
    restored.push_back(p.line.get());
    p.line->Restore();
  }
}

}  // namespace platform::host
