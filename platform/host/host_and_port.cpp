// Splitting HOST:PORT, brackets around an IPv6 address included.
#include "platform/host/host_and_port.h"

#include "platform/host/line.h"

namespace platform::host {

// Splits the text into host and port by position alone, then checks the port's range; the host is
// only checked for being non-empty, not looked up. On failure it returns nullopt with a message in
// `error`, which a success leaves untouched.
std::optional<HostAndPort> ParseHostAndPort(std::string_view text, std::string_view kind, std::string_view host_is,
                                            std::string& error) {
  std::string_view host;
  std::string_view port;
  bool split = false;
  if (text.starts_with('[')) {
    // The colons inside the brackets are the address's; a port must follow the closing one.
    const auto close = text.find(']');
    if (close != std::string_view::npos && text.substr(close + 1).starts_with(':')) {
      // For "[::1]:2323" `close` is 4, so the host is the 3 characters from 1, "::1", and the port
      // starts at 6.
      host = text.substr(1, close - 1);
      port = text.substr(close + 2);
      split = true;
    }
  } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    split = true;
  }
  // Also catches an empty side, as in ":2323" or "bbs:".
  if (!split || host.empty() || port.empty()) {
    error = "\"" + std::string(kind) + ":\" needs " + std::string(host_is) + " and a port, e.g. " + std::string(kind) +
            ":127.0.0.1:2323";
    return std::nullopt;
  }
  const auto number = ParseDescriptor(port);
  if (!number || *number < 1 || *number > 65535) {
    error = "\"" + std::string(kind) + ":\" port \"" + std::string(port) + "\" is not a number from 1 to 65535";
    return std::nullopt;
  }
  // Copies, since the views point into the caller's text; the port is rewritten from its number as
  // plain decimal.
  return HostAndPort{std::string(host), std::to_string(*number)};
}

}  // namespace platform::host
