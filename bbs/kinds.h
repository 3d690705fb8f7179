// The kinds of BBS the door reads: one row each, for detection, --bbs, --help and the docs.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "bbs/store.h"

namespace bbs {

struct Kind {
  std::string_view name;   // as --bbs takes it
  std::string_view title;  // for the help and the docs
  // The install root (a host directory) holds this kind's fingerprint.
  bool (*Recognises)(const std::string& root);
  std::unique_ptr<Store> (*Open)(const StoreContext& context);
  // The store is given the root as the sysop wrote it (DOS-style, through
  // platform::Files) rather than as a host path.
  bool dos_root = false;
};

// In the order detection tries them: the specific fingerprints first,
// RemoteAccess last, since it is also what a directory matching none is read as.
std::span<const Kind> Kinds();

// The row named `name` (as --bbs gives it), or null.
const Kind* FindKind(std::string_view name);

// RemoteAccess: what a directory matching no fingerprint is read as.
const Kind& DefaultKind();

// The first kind whose fingerprint the host directory `root` holds; RemoteAccess
// for a directory matching none, or one that does not exist.
const Kind& DetectKind(const std::string& root);

// "ra, synchronet, enigma": the names, for messages and the help.
std::string KindNames();

}  // namespace bbs
