// The avatar encoder: AVATAR/0 codes.
#pragma once

#include "kit/encoder.h"

namespace kit {

const Encoder& AvatarEncoder();

}  // namespace kit
