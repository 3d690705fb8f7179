#include "kit/drop_file.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/door_session.h"
#include "kit/text_helpers.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/services.h"

namespace kit {
namespace {

// Deny-read sharing with read access, for every record file opened from now on.
constexpr std::uint8_t kSharedRecordOpenMode = 48;

constexpr std::size_t kPortDigitIndex = 3;  // "COM2": only the fourth character counts

// What a remote DOOR32.SYS session shows as its rate when the BBS wrote none.
constexpr std::int32_t kRateWhenNoneWritten = 38400;

void SetSharedOpenMode() {
  if (DoorSession.ShareLoaded) platform::Installed().files->SetOpenMode(kSharedRecordOpenMode);
}

// The name stays whole: a host path may be longer than a text holds.
void ReadDorinfo(std::string_view file_name) {
  SetSharedOpenMode();

  platform::TextFile file;
  if (file.OpenRead(file_name) != platform::kOk) {
    DoorSession.DoorError = DoorError::FileNotOpened;
    return;
  }

  const std::string read_place = "ReadLn(" + std::string(file_name) + ")";
  Text line;
  const auto next_line = [&]() -> const Text& {
    platform::Check(file.ReadLine(line), read_place);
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

  platform::Check(file.Close(), "Close(" + std::string(file_name) + ")");
}

void ReadDoor32(std::string_view file_name, bool line_given) {
  SetSharedOpenMode();
  platform::Door32Sys values;
  const int error = platform::ReadDoor32Sys(file_name, values);
  if (error == platform::kFileNotFound || error == platform::kPathNotFound || error == platform::kAccessDenied ||
      error == platform::kInvalidDrive) {
    DoorSession.DoorError = DoorError::FileNotOpened;
    return;
  }
  platform::Check(error, "ReadLn(" + std::string(file_name) + ")");
  ApplyDoor32Sys(values, line_given);
}

}  // namespace

void ReadDropFile(const platform::Text& directory) { ReadDorinfo((directory + kDropFileName).View()); }

void ReadChosenDropFile(const platform::DropFileChoice& choice) {
  if (choice.format == platform::DropFileFormat::Door32) {
    ReadDoor32(choice.path, choice.line_given);
  } else {
    ReadDorinfo(choice.path);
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
