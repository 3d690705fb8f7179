// HOST:PORT as the network line kinds' settings write it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::host {

struct HostAndPort {
  std::string host;  // an IPv6 address without its brackets
  std::string port;  // decimal, 1 to 65535, without leading zeros
};

// "HOST:PORT", split at the last colon (so a bare IPv6 address keeps all but
// its last group), or "[ADDRESS]:PORT". The host is not looked up here. Null,
// with one line in `error`, when the host or the port is missing or the port
// is out of range; `kind` names the line kind in it ("connect") and `host_is`
// says what the host must be ("a host", "an address").
std::optional<HostAndPort> ParseHostAndPort(std::string_view text, std::string_view kind, std::string_view host_is,
                                            std::string& error);

}  // namespace platform::host
