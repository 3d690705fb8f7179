// ENiGMA½'s store: config/config.hjson's board name, db/system.sqlite3 and db/user.sqlite3.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bbs/store.h"

namespace bbs {

// package.json naming enigma-bbs, with config/config.hjson and db/, below the
// host directory `root` (or above it, for its drop directory drop/node<N>/).
bool LooksLikeEnigma(const std::string& root);

// The node a session id names: the first number of its hashids encoding with
// ENiGMA's client-session salt; none for an id that is not one.
std::optional<std::uint16_t> EnigmaSessionNode(std::string_view session_id);

// Unix seconds of a timestamp as ENiGMA writes them, "YYYY-MM-DDTHH:mm:ss.SSS+hh:mm"
// (the fraction optional; "Z" or no zone for UTC; a space for the T); none when malformed.
std::optional<std::int64_t> ParseEnigmaTimestamp(std::string_view text);

// general.boardName of the HJSON text (quoted or not; unquoted runs to the end of its line).
std::optional<std::string> HjsonBoardName(std::string_view hjson);

// Today's log-ons from system_event_log, each with its log-off from
// user_event_log when there is one (else still online) and the user's handle,
// real name, location and count of calls at that log-on from the user database.
// Both databases are opened read-only and waited for while locked, up to a few seconds.
std::unique_ptr<Store> OpenEnigmaStore(const StoreContext& context);

}  // namespace bbs
