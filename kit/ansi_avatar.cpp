// The local ANSI and AVATAR interpreters: the caller's codes drawn on the local console.
#include "kit/ansi_avatar.h"

#include <cstdint>

#include "kit/ansi_parser.h"
#include "kit/avatar_parser.h"
#include "kit/console_executor.h"
#include "kit/door_session.h"
#include "kit/output.h"
#include "kit/session_encoder.h"
#include "kit/status_line.h"
#include "platform/console.h"
#include "platform/services.h"

namespace kit {
namespace {

// The session's share of the screen state, lent to the interpreters for one
// text and given back even when a console write ends the program part-way.
class LentScreenState {
 public:
  LentScreenState()
      : state_{DoorSession.BoldOn, DoorSession.BlinkOn, DoorSession.SavedCursorX,
               DoorSession.SavedCursorY} {}
  ~LentScreenState() {
    DoorSession.BoldOn = state_.BoldOn;
    DoorSession.BlinkOn = state_.BlinkOn;
    DoorSession.SavedCursorX = state_.SavedCursorX;
    DoorSession.SavedCursorY = state_.SavedCursorY;
  }
  LentScreenState(const LentScreenState&) = delete;
  LentScreenState& operator=(const LentScreenState&) = delete;

  LocalScreenState& State() { return state_; }

 private:
  LocalScreenState state_;
};

// The frame both writers share: the console shows the interpreted text before
// the remote receives any of it raw.
template <typename Parser>
void SendInterpreted(const Text& text, std::int16_t count, Interpreter interpreter) {
  CheckSession();
  if (DoorSession.DoorError != DoorError::Ok) return;
  if (!Proceeds(SessionEncoder().Takes(interpreter))) return;
  platform::Console& console = *platform::Installed().console;
  if (DoorSession.LocalOutputEnabled) {
    LentScreenState lent;
    ConsoleExecutor executor(console, lent.State());
    Parser parser(executor);
    for (const char byte : text.View()) parser.Feed(byte);
    parser.Finish();
  }
  SendRemoteOnly(text, count);
  for (std::int16_t line = 0; line < count; ++line) {
    if (DoorSession.LocalOutputEnabled) console.WriteLineEnd();
  }
}

}  // namespace

void SendAnsi(const Text& text, std::int16_t count) {
  SendInterpreted<AnsiParser>(text, count, Interpreter::Ansi);
}

void SendAvatar(const Text& text, std::int16_t count) {
  SendInterpreted<AvatarParser>(text, count, Interpreter::Avatar);
}

}  // namespace kit
