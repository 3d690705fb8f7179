// A store whose calls are all read when it opens.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "bbs/call.h"
#include "bbs/store.h"

namespace bbs {

// The BBSes that rewrite a short file or keep a database are read once, at
// open: nothing stays open or locked while the list waits at its prompts.
class ListedStore : public Store {
 public:
  ListedStore(Text board_name, Text sysop_name, std::vector<Call> calls)
      : board_name_(board_name), sysop_name_(sysop_name), calls_(std::move(calls)) {}
  Text BoardName() const override { return board_name_; }
  Text SysopName() const override { return sysop_name_; }
  std::optional<Call> NextCall() override {
    if (next_ >= calls_.size()) return std::nullopt;
    return calls_[next_++];
  }

 private:
  Text board_name_;
  Text sysop_name_;
  std::vector<Call> calls_;
  std::size_t next_ = 0;
};

}  // namespace bbs
