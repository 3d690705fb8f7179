// The session's encoder: picked from the graphics mode in this one place.
#pragma once

#include "kit/door_session.h"
#include "kit/encoder.h"

namespace kit {

// The encoder of a mode; a value other than Plain, Ansi and Avatar gets the one without codes.
const Encoder& EncoderFor(kit::GraphicsMode mode);
// The encoder of DoorSession.GraphicsMode.
const Encoder& SessionEncoder();
// The session's codes are ANSI's from now on (the caller answered the ANSI
// check, or the sysop previews at the BBS's screen); true when they were another mode's.
bool ChooseAnsi();
// True when an operation of this fit goes ahead; NotInThisMode sets DoorError 10.
bool Proceeds(Fit fit);
// The encoder of the mode values without codes.
const Encoder& NoModeEncoder();

}  // namespace kit
