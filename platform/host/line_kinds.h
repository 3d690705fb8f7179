// The kinds of caller's line in one table: the name a setting starts with, its parser and its help text.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform::host {

class Line;

// What may follow a setting's kind and argument after commas.
struct LineOptions {
  bool utf8 = false;     // ",utf8": CP437 out as UTF-8, UTF-8 in as CP437
  bool cp437 = false;    // ",cp437": bytes as they are, and the terminal is not asked
  bool telnet = false;   // ",telnet": the peer speaks telnet
  bool passive = false;  // ",passive": the BBS has negotiated telnet already; the door sends no options
};

// One kind of line. The parser checks the argument (the text after "name:") and
// makes the line, unopened; null with a one-line reason in `error` when the
// argument or an option does not fit.
struct LineKind {
  std::string_view name;
  std::string_view form;  // how a setting of this kind is written, e.g. "listen:ADDR:PORT"
  std::string_view help;  // one line for the usage text
  std::unique_ptr<Line> (*parse)(std::string_view argument, bool has_argument, const LineOptions& options,
                                 std::string& error);
};

std::span<const LineKind> LineKinds();

// Every kind's form, as a message lists them: "socket:FD, raw:FD, ... or connect:HOST:PORT".
std::string LineKindForms();

// The usage text's part on lines: each kind with its help, then the options.
std::string LineKindsUsage();

}  // namespace platform::host
