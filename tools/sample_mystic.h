// A small Mystic install root for trying the door out and for the tests.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tools {

// Writes the files the door recognises and reads: today's calls up to `now`
// (Unix seconds, local day under TZ) and a few of yesterday's; throws
// std::runtime_error when a file cannot be written.
void WriteMysticSample(const std::filesystem::path& root, std::int64_t now);

}  // namespace tools
