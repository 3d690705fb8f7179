// Reading a BBS's files as a store must: by name in any case, bounded, unchanged.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace bbs {

// The host path of `relative` ("ctrl/main.ini") below `root`, each component
// matched in any case when it does not exist as written; none when missing.
std::optional<std::string> FindAnyCase(const std::string& root, std::string_view relative);

// `directory` itself, or, when it is a BBS's node directory ("node<N>", or a
// "temp" below one), the directory above the node directories: where a BBS
// keeps its files when the sysop names the node's directory.
std::string AboveNodeDirectory(const std::string& directory);

// What reading a whole file came to.
enum class FileRead { Read, Missing, Unreadable, TooLarge };

// The whole file into `bytes`, read-only, when it holds at most `limit` bytes;
// a file that changes size while read is read again, a few times at most.
FileRead ReadWholeFile(const std::string& path, std::size_t limit, std::string& bytes);

// Why a file could not be read, for the sysop's one line on stderr.
std::string FileReadText(FileRead read);

}  // namespace bbs
