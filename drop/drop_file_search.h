// Finding the drop file a BBS has written: in a directory, by node, without regard to case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drop/drop_file.h"
#include "platform/files.h"

namespace drop {

// The drop file start-up chose, as a host path the text-file layer opens.
struct DropFileChoice {
  std::string path;
  Format format = Format::Dorinfo;
};

struct DropFileSearch {
  std::optional<DropFileChoice> found;
  // A DOOR32.SYS beside the chosen file (or the chosen file itself), as read
  // once: its node chose the DORINFO file, its line is the caller's, and when
  // it is the one chosen, its values are the session's.
  std::optional<DropFile> door32;
  // Set when the choice is not the door's to make (several node files, no node): refuse to start.
  std::string refusal;
  // Set when nothing was found: the places searched, for the sysop.
  std::string not_found;
};

// The names a BBS gives DORINFO<x>.DEF for `node`, in the order they are tried:
// 1 to 9 as the digit; from 10, ENiGMA's (10 is "0", 11 on "a", "b", ...),
// Synchronet's (hexadecimal: "A" to "F", then "10", ...) and the decimal number.
std::vector<std::string> DorinfoNamesForNode(int node);

// `where` is a drop file or a directory (a DOS-style name, drive letters
// mapped by `files`). In a directory: DORINFO<x>.DEF for the node (`node`,
// else the node line of a DOOR32.SYS there), by the numbering of the BBS that
// wrote it where DOOR32.SYS or the BBS's own files say which; a name other
// numberings read as another node is refused when that is not known. Else
// DORINFO1.DEF (with `node` given, only when it is the one DORINFO file);
// else the only DORINFO<x>.DEF; else the first file of another format in the
// table's order (DOOR32.SYS).
DropFileSearch FindDropFile(const platform::Files& files, std::string_view where, std::optional<int> node);

}  // namespace drop
