// One of the day's calls, as every BBS's store reports it to the callers list.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pascal_text.h"

namespace bbs {

using platform::PascalText;
using platform::Text;

// A store fills what it keeps and leaves the rest empty; the list shows an
// empty cell for what is missing and never guesses (no New! without the store
// saying so). Texts are CP437, already cut to the list's widths.
struct Call {
  std::optional<std::uint16_t> Node;  // none: the store keeps no node
  PascalText<35> Name;                // the real name where the store has one, else the listed name
  PascalText<35> Handle;              // the name the BBS itself lists (alias, handle, user name)
  std::optional<std::uint32_t> Rate;  // the stored rate, 0 for a local log-on; none: not kept
  PascalText<10> Connection;          // shown where there is no rate: "Telnet", "SSH", "RLogin", "Web"
  PascalText<5> LogOn;                // local HH:MM (RemoteAccess: as the record holds it)
  PascalText<5> LogOff;               // local HH:MM; empty when not kept or still online
  bool Online = false;                // the call is still going on
  std::optional<std::int32_t> Times;  // times called, this call included; none: not kept
  bool FirstCall = false;             // the store itself says this is the caller's first call
  PascalText<25> Location;
};

}  // namespace bbs
