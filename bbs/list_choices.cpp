// Hiding, collapsing and cutting the day's calls, and the options that ask for it.
#include "bbs/list_choices.h"

#include <charconv>
#include <cstddef>
#include <unordered_map>

#include "bbs/text.h"
#include "platform/cp437.h"

namespace bbs {

namespace {

constexpr unsigned kMostRows = 65535;

char SmallLetter(char byte) { return platform::Cp437ToLower(byte); }

bool IsBlank(char byte) { return byte == ' ' || byte == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// What two names that are the same caller's have in common: trimmed, cut as
// a call's name is cut (so a longer sysop name still finds its calls), in
// small letters.
CallerName MatchKey(std::string_view name) {
  CallerName key(Trimmed(CallerName(Trimmed(name)).View()));
  for (std::size_t i = 0; i < key.Length(); ++i) key[i] = SmallLetter(key[i]);
  return key;
}

// A name from the command line in the code page the stores' names are in.
CallerName NameFromArgument(std::string_view argument) {
  if (IsUtf8(argument)) return CallerName(Utf8ToCp437(argument));
  return CallerName(argument);
}

using Kind = ListOption::Kind;

constexpr ListOption kOptions[] = {
    {Kind::HideSysop, "--hide-sysop", "", ""},
    {Kind::Hide, "--hide", "NAME[,NAME...]", "--hide=\"Test User,Co Sysop\""},
    {Kind::Collapse, "--collapse", "", ""},
    {Kind::Max, "--max", "N", "--max=20"},
};

std::string Form(const ListOption& option) {
  std::string form(option.name);
  if (!option.value_form.empty()) form.append("=").append(option.value_form);
  return form;
}

std::optional<std::uint16_t> ParseMost(std::string_view text) {
  // Digits only: from_chars alone would take "-1" or stop at "20x".
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (problem != std::errc{} || end != text.data() + text.size() || value < 1 || value > kMostRows) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// The names of one --hide, or none when one of them is empty.
std::optional<std::vector<CallerName>> ParseNames(std::string_view list) {
  std::vector<CallerName> names;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view name = Trimmed(list.substr(0, comma));
    if (name.empty()) return std::nullopt;
    names.push_back(NameFromArgument(name));
    if (comma == std::string_view::npos) return names;
    list.remove_prefix(comma + 1);
  }
}

// The match keys of every name the choices hide, worked out once for a day's calls.
class HiddenNames {
 public:
  HiddenNames(const Text& sysop_name, const ListChoices& choices) {
    if (choices.hide_sysop) Add(sysop_name.View());
    for (const CallerName& hidden : choices.hidden_names) Add(hidden.View());
  }
  bool Hide(const Call& call) const {
    if (keys_.empty()) return false;
    const CallerName name = MatchKey(call.Name.View());
    const CallerName handle = MatchKey(call.Handle.View());
    for (const CallerName& key : keys_) {
      if (key == name || key == handle) return true;
    }
    return false;
  }

 private:
  void Add(std::string_view hidden) {
    // An empty key would match every call that lacks a name or a handle.
    const CallerName key = MatchKey(hidden);
    if (!key.Empty()) keys_.push_back(key);
  }
  std::vector<CallerName> keys_;
};

// A caller as collapsing knows them: the same name and the same handle.
struct CallerKey {
  CallerName name;
  CallerName handle;
  friend bool operator==(const CallerKey&, const CallerKey&) = default;
};

struct CallerKeyHash {
  std::size_t operator()(const CallerKey& key) const {
    const std::hash<std::string_view> hash;
    return hash(key.name.View()) * 31 + hash(key.handle.View());
  }
};

// Of the calls at `shown` (indices in log-on order), one per caller: their
// latest, with the log-on of their first in `log_ons`.
void Collapse(std::span<const Call> calls, std::vector<std::size_t>& shown,
              std::vector<std::optional<PascalText<5>>>& log_ons) {
  struct Caller {
    PascalText<5> first_log_on;
    std::size_t latest = 0;  // the call's index
  };
  std::unordered_map<CallerKey, Caller, CallerKeyHash> callers;
  // Each shown call's caller; the map's elements stay where they are.
  std::vector<const Caller*> caller_of(shown.size(), nullptr);
  for (std::size_t at = 0; at < shown.size(); ++at) {
    const Call& call = calls[shown[at]];
    CallerKey key{MatchKey(call.Name.View()), MatchKey(call.Handle.View())};
    // A call with neither name nor handle is nobody known, so it is not
    // taken for the same caller as another such call.
    if (key.name.Empty() && key.handle.Empty()) continue;
    const auto [found, is_new] = callers.try_emplace(key, Caller{call.LogOn, shown[at]});
    if (!is_new) found->second.latest = shown[at];
    caller_of[at] = &found->second;
  }
  std::vector<std::size_t> kept;
  kept.reserve(callers.size());
  for (std::size_t at = 0; at < shown.size(); ++at) {
    const Caller* caller = caller_of[at];
    if (caller == nullptr) {
      kept.push_back(shown[at]);
      continue;
    }
    if (caller->latest != shown[at]) continue;
    kept.push_back(shown[at]);
    log_ons[shown[at]] = caller->first_log_on;
  }
  shown = std::move(kept);
}

}  // namespace

bool NeedsWholeDay(const ListChoices& choices) { return choices.collapse || choices.max_rows.has_value(); }

bool IsHidden(const Call& call, const Text& sysop_name, const ListChoices& choices) {
  return HiddenNames(sysop_name, choices).Hide(call);
}

std::vector<Call> ChooseRows(std::span<const Call> calls, const Text& sysop_name, const ListChoices& choices) {
  // Indices until the end, so that a busy day's calls are copied only once
  // they are known to be shown.
  const HiddenNames hidden(sysop_name, choices);
  std::vector<std::size_t> shown;
  shown.reserve(calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!hidden.Hide(calls[i])) shown.push_back(i);
  }
  std::vector<std::optional<PascalText<5>>> log_ons;
  if (choices.collapse) {
    log_ons.resize(calls.size());
    Collapse(calls, shown, log_ons);
  }
  const std::size_t first = choices.max_rows && shown.size() > *choices.max_rows ? shown.size() - *choices.max_rows : 0;
  std::vector<Call> rows;
  rows.reserve(shown.size() - first);
  for (std::size_t at = first; at < shown.size(); ++at) {
    rows.push_back(calls[shown[at]]);
    if (!log_ons.empty() && log_ons[shown[at]]) rows.back().LogOn = *log_ons[shown[at]];
  }
  return rows;
}

const ListOption* FindListOption(std::string_view name) {
  for (const ListOption& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

bool TakeListOption(const ListOption& option, std::optional<std::string_view> value, ListChoices& choices,
                    std::string& error) {
  const std::string name(option.name);
  if (option.value_form.empty()) {
    if (value) {
      error = "quorva: " + name + " takes no value";
      return false;
    }
    (option.kind == Kind::HideSysop ? choices.hide_sysop : choices.collapse) = true;
    return true;
  }
  if (!value) {
    error = "quorva: " + name + " needs a value, e.g. " + std::string(option.example);
    return false;
  }
  const std::string given = name + "=" + std::string(*value);
  if (option.kind == Kind::Max) {
    const auto most = ParseMost(*value);
    if (!most) {
      error = "quorva: " + given + ": the most rows to list is a number from 1 to " + std::to_string(kMostRows);
      return false;
    }
    choices.max_rows = most;
    return true;
  }
  auto names = ParseNames(*value);
  if (!names) {
    error = "quorva: " + given + ": " + Form(option) +
            " takes callers' names separated by commas, none of them empty, e.g. " + std::string(option.example);
    return false;
  }
  choices.hidden_names.insert(choices.hidden_names.end(), names->begin(), names->end());
  return true;
}

std::string ListOptionForms() {
  std::string forms;
  for (const ListOption& option : kOptions) {
    if (!forms.empty()) forms += ", ";
    forms += Form(option);
  }
  return forms;
}

std::string ListOptionsUsage() {
  return "  --hide-sysop     leave the sysop's own calls off the list (by name or handle)\n"
         "  --hide=NAME[,NAME...]\n"
         "                   leave these callers off the list (name or handle, any case);\n"
         "                   may be given more than once\n"
         "  --collapse       one row per caller: their latest call, with the log-on of\n"
         "                   their first call today\n"
         "  --max=N          at most the N latest rows (1 to 65535), after hiding and\n"
         "                   collapsing\n";
}

}  // namespace bbs
