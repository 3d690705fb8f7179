// The drop file as read, into DoorSession.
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

}  // namespace

drop::DropFile DropFileIn(const platform::Text& directory) {
  return drop::ReadDropFile(drop::Format::Dorinfo, (directory + kDropFileName).View());
}

void ReadDropFile(const platform::Text& directory) { ApplyDropFile(DropFileIn(directory)); }

void ApplyDropFile(const drop::DropFile& file) {
  SetSharedOpenMode();
  switch (file.reading) {
    case drop::Reading::NotOpened:
      if (file.chosen) {
        RefuseUnopened(file.name, file.error);
      } else {
        DoorSession.DoorError = DoorError::FileNotOpened;
      }
      return;
    case drop::Reading::Malformed:
      RefuseMalformed(file.name);
      return;
    case drop::Reading::Failed:
      platform::IoErrorExit(file.error, file.failed_place);
    case drop::Reading::Read:
      break;
  }
  DoorSession.ComPort = file.ComPort;
  DoorSession.BaudRate = file.line_given ? file.BaudRateOnALine : file.BaudRate;
  DoorSession.UserName = ProperName(file.UserName);
  DoorSession.UserAlias = file.UserAlias.Empty() ? DoorSession.UserName : file.UserAlias;
  DoorSession.GraphicsMode = kit::GraphicsMode{file.GraphicsMode};
  // Minutes to seconds, wrapping in 32 bits as stored.
  DoorSession.SecondsLeft = static_cast<std::int32_t>(static_cast<std::uint32_t>(file.MinutesLeft) * 60u);
}

}  // namespace kit
