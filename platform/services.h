// The set of platform services the kit and the application call.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/fossil.h"
#include "platform/keyboard.h"
#include "platform/probes.h"
#include "platform/process.h"

namespace platform {

// Everything the machine provides. main fills it with the host back ends; a test
// fixture fills it with the simulations.
struct Services {
  Console* console = nullptr;
  Keyboard* keyboard = nullptr;
  Clock* clock = nullptr;
  Speaker* speaker = nullptr;
  Files* files = nullptr;
  Probes* probes = nullptr;
  Fossil* fossil = nullptr;
  Process* process = nullptr;
};

Services& Installed();

}  // namespace platform
