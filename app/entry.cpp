// Start-up: kit start-up, the command line, the help screen and the syntax screen with its tone.
#include "app/entry.h"

#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/door_run.h"
#include "app/text_cursor.h"
#include "kit/kit_startup.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/services.h"

namespace app {

namespace {

// Turns the command line into one of three ends: the help screen, the syntax screen with its
// tones, or the door run. Main does the kit start-up first, then looks at the first argument;
// every branch finishes in ExitProcess or RunDoor, so control does not come back. The two screens
// write through ConsoleWriter to the installed console, and the alias choice travels to the
// callers list in State.
constexpr std::uint16_t kLowestTone = 300;
constexpr std::uint16_t kHighestTone = 600;
// Both end tones are played, hence the 1: 600 - 300 + 1 = 301 tones, 301 ms.
constexpr std::uint32_t kSweepMilliseconds = kHighestTone - kLowestTone + 1;  // 1 ms a tone
constexpr int kSweepsSeeingAKey = 3;

bool IsHelpArgument(std::string_view argument) {
  return argument == "-?" || argument == "/?" || argument == "?";
}

// Chains writes to the console that was installed when the writer was made. Text leaves the cursor
// where the writing ended, Line adds a line end. The method named Text hides the type inside the
// class, so the type is written platform::Text.
class ConsoleWriter {
 public:
  ConsoleWriter() : console_(*platform::Installed().console) {}
  ConsoleWriter& Colour(std::uint8_t attribute) {
    console_.SetAttribute(attribute);
    return *this;
  }
  ConsoleWriter& Text(const platform::Text& text) {
    console_.Write(text.View());
    return *this;
  }
  ConsoleWriter& Line(const platform::Text& text = {}) {
    console_.Write(text.View());
    console_.WriteLineEnd();
    return *this;
  }
  platform::Console& console() { return console_; }

 private:
  platform::Console& console_;
};

}  // namespace

bool IsAliasSwitch(std::string_view argument) {
  return argument == "-ALIAS" || argument == "-alias";
}

void ShowHelpScreen() {
  ConsoleWriter out;
  out.console().ClearWindow();
  const platform::Text rule = RepeatText("\xC4", 80);
  platform::Text title = "Quorvane Door by Halvering @ ";
  title.Append(kMakerAddress);
  // Rule and title are each 80 characters, a full row, so they go out with Text and no line end of
  // their own.
  out.Colour(0x01).Text(rule);
  out.Colour(0x1F).Text(PadTo(CentreIn(title, 80), 80));
  out.Colour(0x01).Line(rule);
  out.Colour(0x07).Line("Syntax:");
  out.Colour(0x0F).Line("       The Following Command Line Switches Are Available..");
  out.Colour(0x08).Text(rule);
  out.Colour(0x0B).Line("       QUORVA.EXE -ALIAS");
  out.Colour(0x03)
      .Line("       ( Tells QUORVA.EXE to Use the Users's Alias )")
      .Line("       ( If NO Switch is Used, QUORVA.EXE Will Use REAL NAMES by Default )")
      .Line();
  out.Colour(0x0B).Line("       QUORVA.EXE -? /? or ?");
  out.Colour(0x03).Line("       ( This HELP Screen )").Line().Line();
}

void ShowSyntaxScreen() {
  ConsoleWriter out;
  out.console().ClearWindow();
  out.Colour(0x0F)
      .Line("Quorvane Door for RemoteAccess 2.xx")
      .Line()
      .Line("Syntax:")
      .Line("       QUORVA.EXE < Command Line Switches > - Below")
      .Line();
  out.Colour(0x0B).Line("       Switch 1 < Path to DORINFO1.DEF, LASTCALL.BBS, CONFIG.RA>");
  out.Colour(0x03)
      .Line("       E.g.- QUORVA.EXE C:\\RA  < Do NOT Put a Trailing BackSlash >")
      .Line();
  out.Colour(0x0B).Line(
      "       Switch 2 < Blank if Wanting Real Names > or < -ALIAS > for Alias Usage >");
  out.Colour(0x03)
      .Line("       E.g.- QUORVA.EXE C:\\RA  < No 2nd Switch - Real Names Used >")
      .Line("       E.g.- QUORVA.EXE C:\\RA -ALIAS  < 2nd Switch Entered * Alias Names Used >")
      .Line()
      .Line();
  out.Colour(0x0F).Text(CentreIn("\x9D Press Any Key \x9D", 80));
}

// The key is only looked for, not read, so one press counts again after each later sweep. Pressed
// during the first sweep, it takes press_count from 1 to 2 to 3, and the third sweep returns.
void ToneSweep() {
  platform::Services& services = platform::Installed();
  int press_count = 1;
  while (true) {
    if (services.speaker->CanSound()) {
      for (std::uint16_t hertz = kLowestTone; hertz <= kHighestTone; ++hertz) {
        services.speaker->Sound(hertz);
        services.clock->Delay(1);
      }
    } else {
      // Nothing to hear: the sweep's time in one wait instead of a wake-up a tone.
      services.clock->Delay(kSweepMilliseconds);
    }
    if (!services.keyboard->KeyPressed()) continue;
    // Sound is cut only once a key waits; until then the next sweep follows straight on. Coming
    // before the return, this leaves no tone sounding afterwards.
    services.speaker->NoSound();
    if (press_count == kSweepsSeeingAKey) return;
    ++press_count;
  }
}

void Main() { Main(std::nullopt); }

void Main(std::optional<drop::DropFile> drop_file) {
  kit::KitStartup();
  const std::vector<std::string>& arguments = platform::Installed().process->Arguments();
  if (!arguments.empty() && IsHelpArgument(arguments[0])) {
    ShowHelpScreen();
    platform::ExitProcess(0);
  }
  // Only the second argument counts: -ALIAS given first would be taken as the BBS directory.
  State.UseAlias = arguments.size() >= 2 && IsAliasSwitch(arguments[1]);
  platform::Installed().keyboard->SetBreakCheck(false);
  if (arguments.empty()) {
    ShowSyntaxScreen();
    ToneSweep();
    platform::ExitProcess(0);
  }
  // The empty command line has already exited above, so arguments[0] exists here.
  RunDoor(arguments[0], std::move(drop_file));
}

}  // namespace app
