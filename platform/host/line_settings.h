// A line setting made into its line once, and every text that tells the sysop what is wrong with a caller's line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/host_fossil.h"

namespace platform::host {

// The setting `value`, from `source` ("--line", "DOOR_COM2"), made into its
// line and checked against what the BBS handed down; `made`, when given, is the
// line already made from that value and is checked, not made again. No line:
// `problem` is the sysop's one line on why.
LineSetting MakeLineSetting(std::string value, std::string source, std::shared_ptr<Line> made = nullptr);

// "COM1" for port 0.
std::string PortName(std::size_t port);

// A setting that cannot serve as a line: where it came from, its value, why,
// and what a setting may be.
std::string UnusableLineSetting(std::string_view source, std::string_view value, std::string_view why);

// DOOR32.SYS's socket handle (line 2, as written) that names no socket the door was given.
std::string UnusableDoor32Handle(std::string_view handle, std::string_view why);

// Added to the note of a port with no setting when DOOR32.SYS names a serial
// handle, which on this host is no device.
std::string SerialHandleHint(std::int32_t handle);

// A port the kit opens that has no setting; `hint`, when not empty, goes before the remedy.
std::string NoLineForPort(std::size_t port, std::string_view hint);

// A port past the last one a setting can name.
std::string NoSuchPort(std::size_t port);

// A port whose line could not be opened, and why.
std::string LineNotOpened(std::size_t port, std::string_view why);

}  // namespace platform::host
