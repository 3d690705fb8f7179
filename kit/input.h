// The kit's input calls in one include: reading keys, the ANSI check and the session
// watch, each in a file of its own. Kit files include the one they use.
#pragma once

#include "kit/ansi_check.h"
#include "kit/keys.h"
#include "kit/session_watch.h"
