// RemoteAccess's and EleBBS's store: CONFIG.RA and LASTCALL.BBS in the system directory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bbs/store.h"

namespace bbs {

// RecordIndex is 16-bit: the list ends at the last index it can hold rather
// than wrap round to record 0 and run for ever.
inline constexpr std::uint16_t kLastRecordIndex = 0xFFFF;

// True while a whole record at `record_index` lies within `file_size` bytes and
// the index is one RecordIndex can hold.
bool HasWholeRecord(std::int64_t file_size, std::uint16_t record_index);

// CONFIG.RA in the host directory `root`, in any case.
bool LooksLikeRa(const std::string& root);

// Changes into the context's root (a DOS-style name), reads CONFIG.RA, opens
// LASTCALL.BBS and changes back, all with checking on: a missing directory or
// file, or a short CONFIG.RA, takes the I/O error exit as it names them.
// LASTCALL.BBS is then read a whole record at a time as the list asks, its size
// taken anew each time, so records the BBS adds meanwhile are shown and a record
// half written is not; hidden callers are passed over.
std::unique_ptr<Store> OpenRaStore(const StoreContext& context);

}  // namespace bbs
