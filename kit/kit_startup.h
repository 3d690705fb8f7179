// Kit start-up.
#pragma once

namespace kit {

// Fills DoorSession with its defaults, probes the environment, picks the status
// colours by video mode and installs the default hooks. Runs once, at start-up.
void KitStartup();

}  // namespace kit
