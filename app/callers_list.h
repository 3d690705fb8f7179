// The callers list screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "bbs/call.h"
#include "bbs/ra_store.h"
#include "platform/pascal_text.h"

namespace app {

using platform::Text;

// The screen row (1-based) of a page's first caller.
inline constexpr std::uint8_t kFirstListRow = 7;
// Callers on a page before its MORE prompt.
inline constexpr std::uint16_t kRowsPerPage = 12;
using bbs::HasWholeRecord;
using bbs::kLastRecordIndex;
// Shown in place of a control byte in a caller-written text.
inline constexpr char kVisibleControl = '?';

// A caller-written text as it may reach other callers' terminals: every control
// byte (below 32, and 127) shows as kVisibleControl.
Text VisibleText(const Text& text);

// The header art (QUORVHDR.ANS from the current directory when it exists), the
// column block; the cursor ends at row 7, column 1.
void ListHeader(bool redraw);
// The 80-column rule of runs in blue and light blue; the first run in its colour only when asked.
void ColumnRule(bool set_first_colour);
// The rule above the page title, in blue and light blue.
void PageEndRule();
// What the log-off column shows for a call still going on.
inline constexpr std::string_view kOnlineText = "Online";

// One caller's row on row State.ListRow, numbered State.CallerNumber. A cell
// the store does not keep stays empty; with no rate, the connection shows.
void WriteCallerRow(const bbs::Call& call);
// Rule, title, the message, then the MORE prompt until a key is waiting (not read).
void PageEnd(const Text& message);
// One cycle, ending with the session watch; `new_wait` for the first of a prompt.
void MoreAnimation(bool new_wait = true);
// One turn of the spinner at the cursor, 20 ms a step; the cursor ends where it began.
void SpinGlyph();

// The next call to list, oldest log-on first; none at the end.
using CallSource = std::function<std::optional<bbs::Call>()>;

// The whole list from `next_call`, with State.Store's board name in the totals;
// returns when the final prompt has seen a key. Rows are numbered up to 65535.
void RunCallersList(const CallSource& next_call);
// The day's calls as State.Store gives them, one at a time as the pages need them.
void RunCallersList();
// The day's calls already taken whole (chosen, cut or merged beforehand).
void RunCallersList(const std::vector<bbs::Call>& calls);

}  // namespace app
