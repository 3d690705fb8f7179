// The plain encoder: a terminal without colour or cursor codes.
#pragma once

#include "kit/encoder.h"

namespace kit {

const Encoder& PlainEncoder();

}  // namespace kit
