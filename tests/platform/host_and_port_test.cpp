// Splitting the network lines' HOST:PORT, and the sysop's line for each way it can be wrong.
#include "platform/host/host_and_port.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/host/line.h"

namespace platform::host {
namespace {

TEST(HostAndPortTest, FormsAndTheirErrors) {
  const std::string missing = "\"connect:\" needs a host and a port, e.g. connect:127.0.0.1:2323";
  const auto bad_port = [](const std::string& port) {
    return "\"connect:\" port \"" + port + "\" is not a number from 1 to 65535";
  };
  struct Case {
    std::string text;
    std::string host;   // when it parses
    std::string port;
    std::string error;  // "" when it parses
  };
  const Case kCases[] = {
      {"bbs.example.org:23", "bbs.example.org", "23", ""},
      {"127.0.0.1:2323", "127.0.0.1", "2323", ""},
      {"[::1]:23", "::1", "23", ""},
      {"[fe80::1%eth0]:65535", "fe80::1%eth0", "65535", ""},
      // Bare, the last colon is the port's: an address cannot end in one anyway.
      {"::1:23", "::1", "23", ""},
      {"127.0.0.1:0023", "127.0.0.1", "23", ""},
      // The lookup, not the split, refuses a name with a space.
      {"bbs example:23", "bbs example", "23", ""},
      {"", "", "", missing},
      {"127.0.0.1", "", "", missing},
      {"127.0.0.1:", "", "", missing},
      {":23", "", "", missing},
      {"[]:23", "", "", missing},
      {"[::1]", "", "", missing},
      {"[::1]:", "", "", missing},
      {"[::1]x:23", "", "", missing},
      {"[::1:23", "", "", missing},
      {"127.0.0.1:0", "", "", bad_port("0")},
      {"127.0.0.1:65536", "", "", bad_port("65536")},
      {"127.0.0.1:99999999999", "", "", bad_port("99999999999")},
      {"127.0.0.1:telnet", "", "", bad_port("telnet")},
      {"127.0.0.1:-23", "", "", bad_port("-23")},
      {"127.0.0.1:+23", "", "", bad_port("+23")},
      {"127.0.0.1: 23", "", "", bad_port(" 23")},
      {"127.0.0.1:23 ", "", "", bad_port("23 ")},
      {"[::1]:2x", "", "", bad_port("2x")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    std::string error;
    const auto parsed = ParseHostAndPort(c.text, "connect", "a host", error);
    if (c.error.empty()) {
      ASSERT_TRUE(parsed) << error;
      EXPECT_EQ(parsed->host, c.host);
      EXPECT_EQ(parsed->port, c.port);
    } else {
      EXPECT_FALSE(parsed);
      EXPECT_EQ(error, c.error);
    }
  }
}

// Both network kinds split alike, each naming itself in what the sysop reads.
TEST(HostAndPortTest, EachKindNamesItselfInItsErrors) {
  struct Case {
    const char* setting;
    const char* error;
  };
  const Case kCases[] = {
      {"listen:[::1]:23", ""},
      {"connect:[::1]:23", ""},
      {"listen:[]:23", "\"listen:\" needs an address and a port, e.g. listen:127.0.0.1:2323"},
      {"connect:[]:23", "\"connect:\" needs a host and a port, e.g. connect:127.0.0.1:2323"},
      {"listen:127.0.0.1:65536", "\"listen:\" port \"65536\" is not a number from 1 to 65535"},
      {"connect:127.0.0.1:0,telnet", "\"connect:\" port \"0\" is not a number from 1 to 65535"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.setting);
    std::string error;
    const auto line = MakeLine(c.setting, error);
    EXPECT_EQ(line != nullptr, c.error[0] == '\0');
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace platform::host
