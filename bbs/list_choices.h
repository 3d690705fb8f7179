// The sysop's choices of which of the day's calls the list shows, and their options.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/call.h"
#include "platform/pascal_text.h"

namespace bbs {

// A caller's name as the list keeps it: CP437, cut to a call's width.
using CallerName = PascalText<35>;

// None of them set: every call the store gives is listed, as it is.
struct ListChoices {
  bool hide_sysop = false;                // the BBS's sysop, by name or handle
  std::vector<CallerName> hidden_names;   // by name or handle; CP437, trimmed, never empty
  bool collapse = false;                  // one row per caller
  std::optional<std::uint16_t> max_rows;  // at most this many, the latest; 1 or more
};

// True when the list needs the whole day before its first row (collapsing
// keeps a caller's row at their latest call; the latest N are known only at the
// end). Otherwise calls can be filtered one by one with IsHidden as they come.
bool NeedsWholeDay(const ListChoices& choices);

// The call is left off the list by --hide-sysop or --hide. Names match on name
// or handle without regard to case (A-Z and CP437's eight capitals with a small
// letter, Ä/ä and the like) or to spaces around them; an empty name or handle
// matches nothing, so a store that lacks one hides nobody by it.
bool IsHidden(const Call& call, const Text& sysop_name, const ListChoices& choices);

// The rows to show from the day's calls in log-on order, still in log-on order.
// The steps, in this order:
//   1. hiding: the calls IsHidden takes out go;
//   2. collapsing: each caller (the same name and handle, any case) keeps one
//      row, at the place of their latest call and with that call's fields
//      (names as spelt there, node, rate, log-off or still online, times
//      called, location), but the log-on of their first call; calls with
//      neither name nor handle stay rows of their own;
//   3. the most: only the last max_rows rows stay.
// So --max counts the rows a caller sees, never hidden or folded calls.
std::vector<Call> ChooseRows(std::span<const Call> calls, const Text& sysop_name, const ListChoices& choices);

// One of the list's command-line options.
struct ListOption {
  enum class Kind : std::uint8_t { HideSysop, Hide, Collapse, Max };
  Kind kind;
  std::string_view name;        // "--hide"
  std::string_view value_form;  // "NAME[,NAME...]"; empty for a switch that takes no value
  std::string_view example;     // a value to show in "needs a value" messages
};

// The option of that name ("--max", without "=..."), or null.
const ListOption* FindListOption(std::string_view name);

// Takes the option's value (none for "--collapse", the text after '=' or the
// next argument for "--max=20") into `choices`. False, with one line for
// stderr in `error` naming the option and what it accepts, for a value that
// is missing, unwanted or malformed; `choices` is then unchanged. --hide adds
// to the names of earlier ones; a later --max wins. Names arrive as the shell
// passes them: UTF-8 is brought to CP437, other bytes are taken as CP437.
bool TakeListOption(const ListOption& option, std::optional<std::string_view> value, ListChoices& choices,
                    std::string& error);

// "--hide-sysop, --hide=NAME[,NAME...], --collapse, --max=N", for a list of the options.
std::string ListOptionForms();
// The usage lines of the four options, each ending in '\n' and at most 80 columns.
std::string ListOptionsUsage();

}  // namespace bbs
