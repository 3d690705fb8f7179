// The door run: drop file, session, RemoteAccess files, ANSI gate, log, list, closing screen.
#include "app/door_run.h"

#include <array>

#include "app/app_state.h"
#include "app/callers_list.h"
#include "app/ra_records.h"
#include "app/system_log.h"
#include "app/text_cursor.h"
#include "kit/colour.h"
#include "kit/door_session.h"
#include "kit/drop_file.h"
#include "kit/input.h"
#include "kit/output.h"
#include "kit/session.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/services.h"

namespace app {

namespace {

constexpr std::string_view kConfigFileName = "CONFIG.RA";
constexpr std::string_view kLastCallFileName = "LASTCALL.BBS";
constexpr std::uint8_t kStatusRow = 25;
// No colour's foreground: the next colour names its own in full.
constexpr std::uint8_t kNoForegroundYet = 0xFF;

using platform::Place;

std::string InDirectory(const std::string& directory, std::string_view name) {
  return directory + "\\" + std::string(name);
}

void Wait(std::uint32_t milliseconds) { platform::Installed().clock->Delay(milliseconds); }

// A board's or sysop's long name takes a line past column 80.
void ColourSay(std::uint8_t colour, const Text& text) {
  kit::SetColour(colour);
  SayInRows(text);
}

void ColourSayLine(std::uint8_t colour, const Text& text) {
  ColourSay(colour, text);
  SayLine("");
}

Text PressAnyKeyPrompt() { return CentreIn("\x9D Press Any Key \x9D", 80); }

void ReadRemoteAccessFiles(const std::string& bbs_directory) {
  platform::Files& files = *platform::Installed().files;
  State.StartDirectory = files.CurrentDirectory();
  platform::Check(files.ChangeDirectory(bbs_directory), Place("ChDir", bbs_directory));

  const std::string config_name = InDirectory(bbs_directory, kConfigFileName);
  platform::RecordFile config;
  platform::Check(config.Open(kConfigFileName, kConfigRecordSize), Place("Reset", config_name));
  std::array<std::uint8_t, kConfigRecordSize> bytes{};
  platform::Check(config.Read(bytes), Place("Read", config_name));
  platform::Check(config.Close(), Place("Close", config_name));
  State.Config = DecodeConfig(bytes);

  State.LastCalls = std::make_unique<platform::RecordFile>();
  platform::Check(State.LastCalls->Open(kLastCallFileName, kLastCallRecordSize),
                  Place("Reset", InDirectory(bbs_directory, kLastCallFileName)));

  platform::Check(files.ChangeDirectory(State.StartDirectory), Place("ChDir", State.StartDirectory));
}

// A caller whose drop file said plain or AVATAR has had no ANSI colour yet, and
// the list's first clear would paint the page in the terminal's own colours,
// which need not be light grey on black. The local colour, in full, goes out;
// the local screen stays as it is.
void NameTheColourInAnsi() {
  kit::DoorSession.CurrentForeground = kNoForegroundYet;
  kit::SetColour(platform::Installed().console->Attribute());
}

// Only a remote caller is asked; a local session keeps the drop file's mode.
void AnsiGate() {
  if (kit::DoorSession.BaudRate <= 0) return;
  if (!kit::DetectAnsi()) {
    ShowRefusalScreen();
    ShowCursor();
    platform::ExitProcess(0);
  }
  kit::ClearScreen();
  ColourSay(15, "A");
  ColourSay(4, "N");
  ColourSay(12, "S");
  ColourSay(15, "i ");
  Say("Detected..");
  Wait(1000);
  const bool upgraded = kit::DoorSession.GraphicsMode != kit::GraphicsMode::Ansi;
  kit::DoorSession.GraphicsMode = kit::GraphicsMode::Ansi;
  SayLine("");
  if (upgraded) NameTheColourInAnsi();
}

}  // namespace

void ShowRefusalScreen() {
  kit::ClearScreen();
  ColourSayLine(15, "Quorvane Door for RemoteAccess 2.xx  by Halvering");
  ColourSayLine(7, RepeatText("\xC4", 61));
  SayLine("");
  ColourSayLine(15, "Sorry, I Don't Detect ANSi From Your Terminal..");
  SayLine("You Must Have ANSi to See the Quorvane List..");
  SayLine("");
  Say(PressAnyKeyPrompt());
  kit::PurgeInput();
  kit::FlushOutput();
  kit::WaitKey();
}

void ShowClosingScreen() {
  kit::ClearScreen();
  ColourSayLine(15, "Quorvane Door for RemoteAccess 2.xx");
  Text credit = "FreeWare by Halvering at ";
  credit.Append(kMakerAddress);
  ColourSayLine(7, credit);
  SayLine("");
  ColourSay(15, "Registered To: ");
  ColourSay(11, State.Config.OperatorName);
  ColourSay(15, " of ");
  ColourSay(11, State.Config.BoardName);
  ColourSayLine(15, "...");
  SayLine("");
}

void RunDoor(const std::string& bbs_directory) {
  if (const auto chosen = platform::Installed().process->DropFile()) {
    kit::ReadChosenDropFile(*chosen);
  } else {
    kit::ReadDropFile(Text(bbs_directory + "\\"));
  }
  // No drop file (none there, unreadable or malformed) is the sysop's own
  // preview at the BBS's screen: drawn in the colours the list is made for.
  if (kit::DoorSession.DoorError == kit::DoorError::FileNotOpened) {
    kit::DoorSession.GraphicsMode = kit::GraphicsMode::Ansi;
  }

  kit::DoorSession.StatusLabelColour = 0x11;
  kit::DoorSession.UserNameColour = 0x1F;
  kit::DoorSession.BaudColour = 0x11;
  kit::DoorSession.GraphicsModeColour = 0x11;
  kit::OpenSessionFromDropFile(kStatusRow);

  ReadRemoteAccessFiles(bbs_directory);

  HideCursor();
  State.RecordIndex = 0;
  State.CallerNumber = 1;
  State.ListRow = kFirstListRow;

  AnsiGate();

  State.SystemLog = std::make_unique<platform::TextFile>();
  const std::string log_name(State.Config.SystemLogPath.View());
  platform::Check(State.SystemLog->OpenAppend(log_name), Place("Append", log_name));
  WriteLogRule();
  WriteLogLine(Text("> Quorvane Door Excuted by ").Append(kit::DoorSession.UserName).View());

  RunCallersList();

  platform::Check(State.LastCalls->Close(), "Close(LASTCALL.BBS)");

  ShowClosingScreen();
  Wait(2500);
  ShowCursor();

  WriteLogLine("> Quorvane Door Finished!");
  WriteLogLine("> Thanks for Using QUORVA.EXE by ME (Halvering) :)");
  WriteLogRule();
  platform::Check(State.SystemLog->Close(), Place("Close", log_name));

  platform::ExitProcess(0);
}

}  // namespace app
