// Hiding, collapsing and cutting the day's calls, and the options that ask for it.
#include "bbs/list_choices.h"

#include <charconv>
#include <cstddef>
#include <unordered_map>

#include "bbs/text.h"

namespace bbs {

namespace {

constexpr unsigned kMostRows = 65535;

// CP437's capitals with a small letter of their own, each beside it; the
// other accented small letters (â, à, ê, ...) have no capital in the code page.
constexpr unsigned char kCapitalsAndSmall[][2] = {
    {0x80, 0x87},  // Ç ç
    {0x9A, 0x81},  // Ü ü
    {0x90, 0x82},  // É é
    {0x92, 0x91},  // Æ æ
    {0x8F, 0x86},  // Å å
    {0x8E, 0x84},  // Ä ä
    {0x99, 0x94},  // Ö ö
    {0xA5, 0xA4},  // Ñ ñ
};

char SmallLetter(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  if (code >= 'A' && code <= 'Z') return static_cast<char>(code - 'A' + 'a');
  for (const auto& pair : kCapitalsAndSmall) {
    if (code == pair[0]) return static_cast<char>(pair[1]);
  }
  return byte;
}

bool IsBlank(char byte) { return byte == ' ' || byte == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// What two names that are the same caller's have in common: trimmed, cut as
// a call's name is cut (so a longer sysop name still finds its calls), in
// small letters.
std::string MatchKey(std::string_view name) {
  std::string key(Trimmed(CallerName(Trimmed(name)).View()));
  for (char& byte : key) byte = SmallLetter(byte);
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

}  // namespace

bool NeedsWholeDay(const ListChoices& choices) { return choices.collapse || choices.max_rows.has_value(); }

bool IsHidden(const Call& call, const Text& sysop_name, const ListChoices& choices) {
  if (!choices.hide_sysop && choices.hidden_names.empty()) return false;
  const std::string name = MatchKey(call.Name.View());
  const std::string handle = MatchKey(call.Handle.View());
  const auto is_callers = [&](std::string_view hidden) {
    const std::string key = MatchKey(hidden);
    return !key.empty() && (key == name || key == handle);
  };
  if (choices.hide_sysop && is_callers(sysop_name.View())) return true;
  for (const CallerName& hidden : choices.hidden_names) {
    if (is_callers(hidden.View())) return true;
  }
  return false;
}

std::vector<Call> ChooseRows(std::span<const Call> calls, const Text& sysop_name, const ListChoices& choices) {
  std::vector<Call> rows;
  rows.reserve(calls.size());
  for (const Call& call : calls) {
    if (!IsHidden(call, sysop_name, choices)) rows.push_back(call);
  }

  if (choices.collapse) {
    struct Caller {
      PascalText<5> first_log_on;
      std::size_t latest = 0;  // index in `rows`
    };
    // A call with neither name nor handle is nobody known, so it is not
    // taken for the same caller as another such call.
    const auto key_of = [](const Call& call) -> std::optional<std::string> {
      std::string name = MatchKey(call.Name.View());
      std::string handle = MatchKey(call.Handle.View());
      if (name.empty() && handle.empty()) return std::nullopt;
      // '\0' keeps "Ann B" + "" apart from "Ann" + " B".
      return name.append(1, '\0').append(handle);
    };
    std::vector<std::optional<std::string>> keys;
    keys.reserve(rows.size());
    std::unordered_map<std::string, Caller> callers;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      keys.push_back(key_of(rows[i]));
      if (!keys.back()) continue;
      const auto [found, is_new] = callers.try_emplace(*keys.back(), Caller{rows[i].LogOn, i});
      if (!is_new) found->second.latest = i;
    }
    std::vector<Call> collapsed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!keys[i]) {
        collapsed.push_back(rows[i]);
        continue;
      }
      const Caller& caller = callers.at(*keys[i]);
      if (caller.latest != i) continue;
      collapsed.push_back(rows[i]);
      collapsed.back().LogOn = caller.first_log_on;
    }
    rows = std::move(collapsed);
  }

  if (choices.max_rows && rows.size() > *choices.max_rows) {
    rows.erase(rows.begin(), rows.end() - *choices.max_rows);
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
