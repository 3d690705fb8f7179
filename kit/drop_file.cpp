// The drop file reader: DORINFO1.DEF line by line into DoorSession.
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

}  // namespace

void ReadDropFile(const platform::Text& directory) {
  const Text file_name = directory + kDropFileName;
  if (DoorSession.ShareLoaded) platform::Installed().files->SetOpenMode(kSharedRecordOpenMode);

  platform::TextFile file;
  if (file.OpenRead(file_name.View()) != platform::kOk) {
    DoorSession.DoorError = DoorError::FileNotOpened;
    return;
  }

  const Text read_place = Text("ReadLn(") + file_name + ")";
  // A line that never ends marks a file that is no drop file (a device, a link
  // to /dev/zero): the reading stops there, and the fields go back to what they
  // were, as for a drop file that does not open.
  const DoorSessionRecord before = DoorSession;
  bool malformed = false;
  Text line;
  const auto next_line = [&]() -> const Text& {
    line = Text();
    if (malformed) return line;
    const int result = file.ReadLine(line);
    if (result == platform::kLineTooLong) {
      malformed = true;
      line = Text();
      return line;
    }
    platform::Check(result, read_place.View());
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
    DoorSession.DoorError = DoorError::FileNotOpened;
    if (platform::Process* process = platform::Installed().process) {
      process->Note(std::string(file_name.View()) + ": a line runs on past " +
                    std::to_string(platform::kLongestLine) + " bytes; the drop file is malformed and not used");
    }
    file.Close();  // nothing was taken from it: a failing close changes nothing
    return;
  }
  platform::Check(file.Close(), (Text("Close(") + file_name + ")").View());
}

}  // namespace kit
