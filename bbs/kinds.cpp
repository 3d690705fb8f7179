// The table of kinds.
#include "bbs/kinds.h"

#include <array>

#include "bbs/enigma_store.h"
#include "bbs/magicka_store.h"
#include "bbs/mystic_store.h"
#include "bbs/ra_store.h"
#include "bbs/synchronet_store.h"
#include "bbs/talisman_store.h"
#include "bbs/wwiv_store.h"

namespace bbs {

namespace {

// One row a kind; RemoteAccess stays last.
constexpr std::array kKinds = {
    Kind{"synchronet", "Synchronet 3.20 and later", LooksLikeSynchronet, OpenSynchronetStore},
    Kind{"enigma", "ENiGMA\xC2\xBD", LooksLikeEnigma, OpenEnigmaStore},
    Kind{"talisman", "Talisman", LooksLikeTalisman, OpenTalismanStore},
    Kind{"mystic", "Mystic 1.10", LooksLikeMystic, OpenMysticStore},
    Kind{"wwiv", "WWIV", LooksLikeWwiv, OpenWwivStore},
    Kind{"magicka", "Magicka", LooksLikeMagicka, OpenMagickaStore},
    Kind{"ra", "RemoteAccess 2.xx and EleBBS", LooksLikeRa, OpenRaStore, true},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run, as do the row pointers and
// references returned below.
std::span<const Kind> Kinds() { return kKinds; }

const Kind* FindKind(std::string_view name) {
  for (const Kind& kind : kKinds) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

// Taking the last row ties the default to the table's order: a row added after RemoteAccess would
// become the default here and in DetectKind.
const Kind& DefaultKind() { return kKinds.back(); }

const Kind& DetectKind(const std::string& root) {
  for (const Kind& kind : kKinds) {
    // The first match wins, so a root holding two fingerprints is read as the earlier row.
    if (kind.Recognises(root)) return kind;
  }
  // Reached only when the last row's own check has failed too, so the result alone does not tell a
  // match from the fallback.
  return kKinds.back();
}

std::string KindNames() {
  std::string names;
  for (const Kind& kind : kKinds) {
    if (!names.empty()) names += ", ";
    names += kind.name;
  }
  return names;
}

}  // namespace bbs
