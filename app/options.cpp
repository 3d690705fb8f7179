// --bbs and --log, and the sysop's choices of which calls are listed.
#include "app/options.h"

#include <optional>
#include <string_view>

#include "app/app_state.h"
#include "bbs/kinds.h"

namespace app {

namespace {

// Checks the door's own options and stores them in State, ahead of the door run that reads them.
// Options() is the one table of names, help texts and apply functions; ApplyOptions looks each
// given option up in it and calls its function. CheckChosenKind comes after that, since it reads
// the kind stored here, and tests it against the BBS directory.
bool ApplyBbs(const std::string& value, std::string& error) {
  if (bbs::FindKind(value) == nullptr) {
    error = "quorva: --bbs=" + value + ": the kinds are " + bbs::KindNames();
    return false;
  }
  State.BbsKind = value;
  return true;
}

// Only an empty path is refused here; the file itself is first opened when the door starts its
// log.
bool ApplyLog(const std::string& value, std::string& error) {
  if (value.empty()) {
    error = "quorva: --log needs the path of an existing log file";
    return false;
  }
  State.LogPath = value;
  return true;
}

// The list choices are read by their own parser; a switch comes here with an
// empty value, which it must not be given.
bool ApplyListOption(std::string_view name, bool takes_value, const std::string& value, std::string& error) {
  const bbs::ListOption* option = bbs::FindListOption(name);
  if (option == nullptr) return false;
  // An option that takes a value passes even an empty one on as given, leaving the verdict to the
  // parser. The view points into `value`, which outlives the call.
  const std::optional<std::string_view> given =
      takes_value ? std::optional<std::string_view>(value) : std::nullopt;
  return bbs::TakeListOption(*option, given, State.ListChoices, error);
}

// The table's functions take just a value and an error, so each list choice has a wrapper fixing
// its name. The flag here must agree with takes_value in the table.
bool ApplyHideSysop(const std::string& value, std::string& error) {
  return ApplyListOption("--hide-sysop", false, value, error);
}
bool ApplyHide(const std::string& value, std::string& error) { return ApplyListOption("--hide", true, value, error); }
bool ApplyCollapse(const std::string& value, std::string& error) {
  return ApplyListOption("--collapse", false, value, error);
}
bool ApplyMax(const std::string& value, std::string& error) { return ApplyListOption("--max", true, value, error); }

std::string BbsUsage() {
  std::string usage =
      "  --bbs=KIND       the kind of BBS whose directory BBSDIR is, which must hold\n"
      "                   its files (default: the first kind whose files it holds,\n"
      "                   else ra):\n";
  for (const bbs::Kind& kind : bbs::Kinds()) {
    std::string line = "                     " + std::string(kind.name);
    // Titles line up after 34 characters: 21 spaces and "ra" make 23, padded to 34. A name of 13
    // letters or more still gets one space, where a plain resize to 34 could cut it.
    line.resize(std::max<std::size_t>(line.size() + 1, 34), ' ');
    usage += line + std::string(kind.title) + "\n";
  }
  return usage;
}

}  // namespace

const std::vector<Option>& Options() {
  // Built once, on the first call, so the references handed out stay valid.
  static const std::vector<Option> kOptions = {
      {"--bbs", true, BbsUsage(), ApplyBbs},
      {"--log", true,
       "  --log=PATH       the system log for the door's start and end lines (it must\n"
       "                   exist); ra's default is CONFIG.RA's log, and the other kinds\n"
       "                   write no log lines without --log\n",
       ApplyLog},
      // The four choices' help comes as one block, in this order.
      {"--hide-sysop", false, bbs::ListOptionsUsage(), ApplyHideSysop},
      {"--hide", true, "", ApplyHide},
      {"--collapse", false, "", ApplyCollapse},
      {"--max", true, "", ApplyMax},
  };
  return kOptions;
}

// Options apply in the order given, so a repeated --log keeps the last path. The first refusal
// stops the loop, and what was applied before it stays in State. A name not in the table is passed
// over.
bool ApplyOptions(const std::vector<std::pair<std::string, std::string>>& given, std::string& error) {
  for (const auto& [name, value] : given) {
    for (const Option& option : Options()) {
      if (option.name == name && !option.Apply(value, error)) return false;
    }
  }
  return true;
}

bool CheckChosenKind(const platform::Files& files, const std::string& bbs_directory, std::string& error) {
  // Without --bbs there is nothing to hold the directory to; OpenStore picks the kind from its
  // files.
  if (!State.BbsKind) return true;
  const bbs::Kind* kind = bbs::FindKind(*State.BbsKind);
  std::string host_root;
  // The order matters: Resolve fills host_root, which Recognises then reads. A directory that does
  // not resolve is refused with the same message as one lacking the files.
  if (kind != nullptr && files.Resolve(bbs_directory, host_root) == platform::DosError::Ok &&
      kind->Recognises(host_root)) {
    return true;
  }
  error = "quorva: " + bbs_directory + " holds no " + std::string(kind ? kind->title : *State.BbsKind) +
          " files (--bbs=" + *State.BbsKind + ")";
  return false;
}

}  // namespace app
