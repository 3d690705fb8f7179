// The door run: drop file, session, the BBS's store, ANSI gate, log, list, closing screen.
#include "app/door_run.h"

#include <array>

#include "app/app_state.h"
#include "app/callers_list.h"
#include "app/system_log.h"
#include "app/text_cursor.h"
#include "bbs/kinds.h"
#include "bbs/local_time.h"
#include "kit/colour.h"
#include "kit/door_session.h"
#include "kit/drop_file.h"
#include "kit/input.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/session_encoder.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/services.h"

namespace app {

namespace {

constexpr std::uint8_t kStatusRow = 25;
// No colour's foreground: the next colour names its own in full.
constexpr std::uint8_t kNoForegroundYet = 0xFF;

using platform::Place;

void Wait(std::uint32_t milliseconds) { platform::Installed().clock->Delay(milliseconds); }

Text PressAnyKeyPrompt() { return CentreIn("\x9D Press Any Key \x9D", 80); }

// The machine's local date and time, as Unix seconds.
std::int64_t Now() {
  platform::Clock& clock = *platform::Installed().clock;
  const platform::DosDate date = clock.Date();
  const platform::DosTime time = clock.Time();
  return bbs::FromLocal({date.year, date.month, date.day, time.hour, time.minute, time.second});
}

// The board and sysop the drop file names, for a store without them.
void DropFileNames(const drop::DropFile& drop_file, bbs::StoreContext& context) {
  if (drop_file.BoardName) context.drop_file_board = *drop_file.BoardName;
  if (drop_file.SysopName) context.drop_file_sysop = *drop_file.SysopName;
}

// The store of the kind --bbs names, else of the kind the directory's files
// show; RemoteAccess's for a directory that matches none or is not there,
// whose own reading then names what is missing.
void OpenStore(const std::string& bbs_directory, const drop::DropFile& drop_file) {
  platform::Files& files = *platform::Installed().files;
  State.StartDirectory = files.CurrentDirectory();
  std::string host_root;
  const bool found = files.Resolve(bbs_directory, host_root) == platform::DosError::Ok;
  const bbs::Kind* kind = State.BbsKind ? bbs::FindKind(*State.BbsKind) : nullptr;
  if (kind == nullptr) kind = found ? &bbs::DetectKind(host_root) : &bbs::DefaultKind();
  bbs::StoreContext context;
  context.root = kind->dos_root || !found ? bbs_directory : host_root;
  context.now = Now();
  context.note = [](std::string line) { platform::Installed().process->Note(std::move(line)); };
  if (!kind->dos_root) DropFileNames(drop_file, context);
  State.Store = kind->Open(context);
}

// --log's file, else the store's; the name it was opened by, empty for none.
std::string OpenSystemLog() {
  const std::optional<std::string> log_name = State.LogPath ? State.LogPath : State.Store->SystemLogPath();
  if (!log_name) return {};
  State.SystemLog = std::make_unique<platform::TextFile>();
  platform::Check(State.SystemLog->OpenAppend(*log_name), Place("Append", *log_name));
  return *log_name;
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
  ColourSayInRows(15, "A");
  ColourSayInRows(4, "N");
  ColourSayInRows(12, "S");
  ColourSayInRows(15, "i ");
  Say("Detected..");
  Wait(1000);
  const bool upgraded = kit::ChooseAnsi();
  SayLine("");
  if (upgraded) NameTheColourInAnsi();
}

}  // namespace

void ShowRefusalScreen() {
  kit::ClearScreen();
  ColourSayLineInRows(15, "Quorvane Door for RemoteAccess 2.xx  by Halvering");
  ColourSayLineInRows(7, RepeatText("\xC4", 61));
  SayLine("");
  ColourSayLineInRows(15, "Sorry, I Don't Detect ANSi From Your Terminal..");
  SayLine("You Must Have ANSi to See the Quorvane List..");
  SayLine("");
  Say(PressAnyKeyPrompt());
  kit::PurgeInput();
  kit::FlushOutput();
  kit::WaitKey();
}

// A board's or sysop's long name takes a line past column 80, so the screens'
// texts go in rows.
void ShowClosingScreen() {
  kit::ClearScreen();
  ColourSayLineInRows(15, "Quorvane Door for RemoteAccess 2.xx");
  Text credit = "FreeWare by Halvering at ";
  credit.Append(kMakerAddress);
  ColourSayLineInRows(7, credit);
  SayLine("");
  ColourSayInRows(15, "Registered To: ");
  ColourSayInRows(11, State.Store ? State.Store->SysopName() : Text());
  ColourSayInRows(15, " of ");
  ColourSayInRows(11, State.Store ? State.Store->BoardName() : Text());
  ColourSayLineInRows(15, "...");
  SayLine("");
}

void RunDoor(const std::string& bbs_directory, std::optional<drop::DropFile> drop_file) {
  if (!drop_file) drop_file = kit::DropFileIn(Text(bbs_directory + "\\"));
  kit::ApplyDropFile(*drop_file);
  // No drop file (none there, unreadable or malformed) is the sysop's own
  // preview at the BBS's screen: drawn in the colours the list is made for.
  if (kit::DoorSession.DoorError == kit::DoorError::FileNotOpened) kit::ChooseAnsi();

  kit::DoorSession.StatusLabelColour = 0x11;
  kit::DoorSession.UserNameColour = 0x1F;
  kit::DoorSession.BaudColour = 0x11;
  kit::DoorSession.GraphicsModeColour = 0x11;
  kit::OpenSessionFromDropFile(kStatusRow);

  OpenStore(bbs_directory, *drop_file);

  HideCursor();
  State.CallerNumber = 1;
  State.ListRow = kFirstListRow;

  AnsiGate();

  const std::string log_name = OpenSystemLog();
  WriteLogRule();
  WriteLogLine(Text("> Quorvane Door Excuted by ").Append(kit::DoorSession.UserName).View());

  RunCallersList();

  State.Store->Close();

  ShowClosingScreen();
  Wait(2500);
  ShowCursor();

  WriteLogLine("> Quorvane Door Finished!");
  WriteLogLine("> Thanks for Using QUORVA.EXE by ME (Halvering) :)");
  WriteLogRule();
  if (State.SystemLog) platform::Check(State.SystemLog->Close(), Place("Close", log_name));

  platform::ExitProcess(0);
}

}  // namespace app
