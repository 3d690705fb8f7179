// The carrier lost after any byte of a whole remote run: the door always ends
// with exit code 0 and the log holds the start lines, all five lines or none,
// each line whole.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/entry.h"
#include "kit/door_session.h"
#include "platform/fossil.h"
#include "platform/services.h"
#include "platform/sim/sim_platform.h"
#include "tests/app/app_fixture.h"

namespace app {
namespace {

// The simulated line, whose carrier drops once a given number of bytes has gone
// out; what the door sends after that is lost.
class CuttingFossil : public platform::Fossil {
 public:
  CuttingFossil(platform::SimFossil& line, std::size_t cut_after) : line_(line), cut_after_(cut_after) {}

  std::uint16_t Transmit(std::uint16_t port, std::uint8_t character) override {
    if (Cut()) return static_cast<std::uint16_t>(line_.Status(port) & ~platform::kStatusCarrier);
    ++sent_;
    return line_.Transmit(port, character);
  }
  std::uint16_t Status(std::uint16_t port) override {
    const std::uint16_t status = line_.Status(port);
    return Cut() ? static_cast<std::uint16_t>(status & ~platform::kStatusCarrier) : status;
  }
  std::uint8_t Receive(std::uint16_t port) override { return line_.Receive(port); }
  std::uint16_t Initialise(std::uint16_t port) override { return line_.Initialise(port); }
  void Deinitialise(std::uint16_t port) override { line_.Deinitialise(port); }
  void FlushOutput(std::uint16_t port) override { line_.FlushOutput(port); }
  void PurgeInput(std::uint16_t port) override { line_.PurgeInput(port); }
  platform::FossilInfo DriverInfo(std::uint16_t port) override { return line_.DriverInfo(port); }

 private:
  bool Cut() const { return sent_ >= cut_after_; }

  platform::SimFossil& line_;
  std::size_t cut_after_;
  std::size_t sent_ = 0;
};

class CarrierCutTest : public AppTest {
 protected:
  struct Outcome {
    int exit_code = -1;
    std::string sent;
    std::string log_text;
    std::vector<std::string> log;
  };

  // One remote run of the door on a fresh simulated machine, the carrier cut
  // after `cut_after` bytes.
  Outcome RunCut(std::size_t cut_after) {
    platform::SimPlatform sim;
    CuttingFossil fossil(sim.fossil, cut_after);
    platform::Services services = sim.Services();
    services.fossil = &fossil;
    platform::Installed() = services;
    kit::DoorSession = {};
    State = AppState{};
    std::filesystem::current_path(dir_.Path());
    dir_.Write("RA.LOG", "");
    sim.process.arguments = {"BBS"};
    sim.fossil.ReceiveAt(5, "\x1b[1;1R");
    for (int key = 1; key <= 4; ++key) sim.keyboard.PressAt(key * 10'000LL, ' ');

    Outcome outcome;
    outcome.exit_code = testing_support::RunToExit([] { Main(); });
    State = AppState{};  // closes what the end left open
    platform::Installed() = {};
    outcome.sent = sim.fossil.Sent();
    outcome.log_text = dir_.Read("RA.LOG");
    outcome.log = LogLines();
    return outcome;
  }

  // Exit code 0, and 0, 2 or 5 whole lines in the log, by their content.
  static void ExpectCleanEnd(const Outcome& outcome) {
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(outcome.log_text.empty() || outcome.log_text.ends_with("\r\n")) << "a line is cut off";
    const std::vector<std::string>& log = outcome.log;
    ASSERT_TRUE(log.empty() || log.size() == 2 || log.size() == 5) << log.size() << " lines";
    const std::string rule(79, '\xC4');
    if (log.size() >= 2) {
      EXPECT_EQ(log[0], rule);
      EXPECT_EQ(log[1].substr(6), "> Quorvane Door Excuted by Jane Doe");
    }
    if (log.size() == 5) {
      EXPECT_EQ(log[2].substr(6), "> Quorvane Door Finished!");
      EXPECT_EQ(log[3].substr(6), "> Thanks for Using QUORVA.EXE by ME (Halvering) :)");
      EXPECT_EQ(log[4], rule);
    }
  }

  // Cuts after byte 0, every `step`-th byte and the last byte of the uncut
  // run, and once past its end. A later cut never leaves fewer log lines.
  void CutThroughoutARun(int callers, std::size_t step) {
    WriteBbs(Callers(callers), 2400);
    const Outcome whole = RunCut(SIZE_MAX);
    ExpectCleanEnd(whole);
    ASSERT_EQ(whole.log.size(), 5u);
    const std::size_t length = whole.sent.size();
    ASSERT_GT(length, 1000u);

    std::vector<std::size_t> cuts;
    for (std::size_t cut = 0; cut < length; cut += step) cuts.push_back(cut);
    cuts.push_back(length - 1);
    cuts.push_back(length);
    std::size_t lines_before = 0;
    for (const std::size_t cut : cuts) {
      SCOPED_TRACE("carrier cut after " + std::to_string(cut) + " of " + std::to_string(length) + " bytes");
      const Outcome outcome = RunCut(cut);
      ExpectCleanEnd(outcome);
      // What the caller got is what an uncut run sends, up to the cut.
      EXPECT_EQ(outcome.sent, whole.sent.substr(0, cut));
      EXPECT_GE(outcome.log.size(), lines_before);
      lines_before = outcome.log.size();
      if (HasFailure()) break;  // one broken cut tells it all; the rest would repeat it
    }
    EXPECT_EQ(lines_before, 5u);
  }
};

TEST_F(CarrierCutTest, EveryByteOfARunWithOneCaller) { CutThroughoutARun(1, 1); }

// Thirteen callers make two pages; a sample of the cuts keeps the run short
// under the sanitizers as well.
TEST_F(CarrierCutTest, SampleOfTheBytesOfARunWithThirteenCallers) { CutThroughoutARun(13, 7); }

}  // namespace
}  // namespace app
