// The drop file reader: DORINFO1.DEF line by line, or DOOR32.SYS, into DoorSession.
#include "kit/drop_file.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/door_session.h"
#include "kit/kit_constants.h"
#include "kit/text_helpers.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/services.h"

namespace kit {
namespace {

constexpr std::size_t kPortDigitIndex = 3;  // "COM2": only the fourth character counts

// What a remote DOOR32.SYS session shows as its rate when the BBS wrote none.
constexpr std::int32_t kRateWhenNoneWritten = 38400;

void SetSharedOpenMode() {
  if (DoorSession.ShareLoaded) platform::Installed().files->SetOpenMode(kSharedRecordOpenMode);
}

// A drop file with a line past the bound is no drop file: the session goes on as
// for one that does not open, and the sysop learns why.
void RefuseMalformed(std::string_view file_name) {
  DoorSession.DoorError = DoorError::FileNotOpened;
  if (platform::Process* process = platform::Installed().process) {
    process->Note(std::string(file_name) + ": a line runs on past " + std::to_string(platform::kLongestLine) +
                  " bytes; the drop file is malformed and not used: the door ran as a local session, as with none");
  }
}

// A drop file that start-up found but that does not open is treated as a
// missing one; unlike a missing one it is news to the sysop.
void RefuseUnopened(std::string_view file_name, platform::DosError error) {
  DoorSession.DoorError = DoorError::FileNotOpened;
  std::string why;
  switch (error) {
    case platform::DosError::AccessDenied:
      why = "access denied";
      break;
    case platform::DosError::FileNotFound:
    case platform::DosError::PathNotFound:
      why = "it is gone";
      break;
    default:
      why = "DOS error " + std::to_string(platform::DosErrorNumber(error));
      break;
  }
  if (platform::Process* process = platform::Installed().process) {
    process->Note(std::string(file_name) + ": the drop file cannot be read (" + why +
                  "); the door ran as a local session, as with none");
  }
}

// The name stays whole: a host path may be longer than a text holds. `chosen`:
// start-up found the file, so a failure to open it is told.
void ReadDorinfo(std::string_view file_name, bool chosen) {
  SetSharedOpenMode();

  platform::TextFile file;
  if (const platform::DosError error = file.OpenRead(file_name); error != platform::DosError::Ok) {
    if (chosen) {
      RefuseUnopened(file_name, error);
    } else {
      DoorSession.DoorError = DoorError::FileNotOpened;
    }
    return;
  }

  const std::string read_place = "ReadLn(" + std::string(file_name) + ")";
  // A line that never ends marks a file that is no drop file (a device, a link
  // to /dev/zero): the reading stops there, and the fields go back to what they
  // were, as for a drop file that does not open.
  const DoorSessionRecord before = DoorSession;
  bool malformed = false;
  Text line;
  const auto next_line = [&]() -> const Text& {
    line = Text();
    if (malformed) return line;
    const platform::LineRead result = file.ReadLine(line);
    if (result == platform::kLineTooLong) {
      malformed = true;
      line = Text();
      return line;
    }
    platform::Check(result.Error(), read_place);
    return line;
  };

  next_line();  // the BBS's name
  next_line();  // the sysop's first name
  next_line();  // the sysop's last name

  // Each field is stored as soon as its line is read.
  next_line();
  DoorSession.ComPort =
      line.Length() > kPortDigitIndex ? TextToLong(Text(line.View().substr(kPortDigitIndex, 1))) : TextToLong(Text());

  next_line();
  Text rate = line;
  if (const std::size_t space = rate.View().find(' '); space != std::string_view::npos) rate.Truncate(space);
  DoorSession.BaudRate = TextToLong(rate);

  next_line();  // read past

  PascalText<35> name = next_line();
  if (const Text& last_name = next_line(); !last_name.Empty()) name = name + ' ' + last_name;
  DoorSession.UserName = ProperName(name);
  DoorSession.UserAlias = DoorSession.UserName;

  next_line();  // the caller's city

  next_line();
  DoorSession.GraphicsMode = kit::GraphicsMode{static_cast<std::uint8_t>(TextToLong(line))};

  next_line();  // security level

  next_line();
  // Minutes to seconds, wrapping in 32 bits as stored.
  DoorSession.SecondsLeft =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(TextToLong(line)) * 60u);

  if (malformed) {
    DoorSession.ComPort = before.ComPort;
    DoorSession.BaudRate = before.BaudRate;
    DoorSession.UserName = before.UserName;
    DoorSession.UserAlias = before.UserAlias;
    DoorSession.GraphicsMode = before.GraphicsMode;
    DoorSession.SecondsLeft = before.SecondsLeft;
    RefuseMalformed(file_name);
    // Nothing was taken from it, so a failing close changes nothing: not checked.
    (void)file.Close();
    return;
  }
  platform::Check(file.Close(), "Close(" + std::string(file_name) + ")");
}

void ReadDoor32(std::string_view file_name, bool line_given) {
  SetSharedOpenMode();
  platform::Door32Sys values;
  const platform::LineRead read = platform::ReadDoor32Sys(file_name, values);
  if (read == platform::kLineTooLong) {
    RefuseMalformed(file_name);
    return;
  }
  using platform::DosError;
  const DosError error = read.Error();
  if (error == DosError::FileNotFound || error == DosError::PathNotFound || error == DosError::AccessDenied ||
      error == DosError::InvalidDrive) {
    RefuseUnopened(file_name, error);
    return;
  }
  platform::Check(error, "ReadLn(" + std::string(file_name) + ")");
  ApplyDoor32Sys(values, line_given);
}

}  // namespace

void ReadDropFile(const platform::Text& directory) { ReadDorinfo((directory + kDropFileName).View(), false); }

void ReadChosenDropFile(const platform::DropFileChoice& choice) {
  if (choice.format == platform::DropFileFormat::Door32) {
    ReadDoor32(choice.path, choice.line_given);
  } else {
    ReadDorinfo(choice.path, true);
  }
}

void ApplyDoor32Sys(const platform::Door32Sys& values, bool line_given) {
  DoorSession.ComPort = 1;
  const bool local = values.Comm == platform::Door32Sys::kLocal || values.BaudRate == 0;
  if (local && !line_given) {
    DoorSession.BaudRate = 0;
  } else {
    DoorSession.BaudRate = values.BaudRate > 0 ? values.BaudRate : kRateWhenNoneWritten;
  }
  DoorSession.UserName = ProperName(PascalText<35>(values.RealName));
  DoorSession.UserAlias = values.Handle.Empty() ? DoorSession.UserName : PascalText<35>(values.Handle);
  switch (values.Emulation) {
    case 0:
      DoorSession.GraphicsMode = kit::GraphicsMode::Plain;
      break;
    case 2:
      DoorSession.GraphicsMode = kit::GraphicsMode::Avatar;
      break;
    case 1:
    case 3:  // RIP terminals understand ANSI
    case 4:  // MaxGraphics is ANSI with extensions
      DoorSession.GraphicsMode = kit::GraphicsMode::Ansi;
      break;
    default:
      DoorSession.GraphicsMode = kit::GraphicsMode{static_cast<std::uint8_t>(values.Emulation)};
      break;
  }
  DoorSession.SecondsLeft = static_cast<std::int32_t>(static_cast<std::uint32_t>(values.MinutesLeft) * 60u);
}

}  // namespace kit
