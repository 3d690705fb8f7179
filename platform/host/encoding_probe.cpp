// The UTF-8 question to a telnet caller's terminal.
#include "platform/host/encoding_probe.h"

namespace platform::host {
namespace {

constexpr std::string_view kCursorRequest = "\x1b[6n";
// A request, CR, e-acute in UTF-8 (two bytes, one column) and a request: the
// first answer is where the cursor stood, the second where the character left it.
constexpr std::string_view kProbe = "\x1b[6n\r\xC3\xA9\x1b[6n";
// Column 1 plus the one column a UTF-8 terminal gives the character.
constexpr int kUtf8Column = 2;
constexpr int kLargestNumber = 9999;
// ESC [ row ; column R with four digits each, and some room: anything longer is
// the caller's, and is not held back without end.
constexpr int kLongestReport = 16;

bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }

int WithDigit(int value, char digit) {
  const int next = value * 10 + (digit - '0');
  return next > kLargestNumber ? kLargestNumber : next;
}

}  // namespace

void EncodingProbe::Outgoing(std::string_view kit_bytes) {
  for (const char byte : kit_bytes) {
    if (stage_ == Stage::Request) {
      if (byte == kCursorRequest[request_matched_]) {
        if (++request_matched_ == kCursorRequest.size()) stage_ = Stage::Answer;
      } else {
        request_matched_ = byte == kCursorRequest[0] ? 1 : 0;
      }
    } else if (stage_ == Stage::Answer && byte != '\b') {
      // The backspaces go with the request; anything else comes after the
      // kit's wait, and an answer now would be too late for it.
      stage_ = Stage::Finished;
    }
  }
}

bool EncodingProbe::Scan(char byte) {
  if (report_ != Report::None && ++report_length_ > kLongestReport) {
    report_ = Report::None;
    return false;
  }
  switch (report_) {
    case Report::None:
      if (byte == '\x1b') {
        report_ = Report::Escape;
        report_length_ = 1;
      }
      return false;
    case Report::Escape:
      report_ = byte == '[' ? Report::Bracket : Report::None;
      return false;
    case Report::Bracket:
      if (IsDigit(byte)) {
        row_ = WithDigit(0, byte);
        report_ = Report::Row;
      } else {
        report_ = Report::None;
      }
      return false;
    case Report::Row:
      if (IsDigit(byte)) {
        row_ = WithDigit(row_, byte);
      } else if (byte == ';') {
        column_ = -1;
        report_ = Report::Column;
      } else {
        report_ = Report::None;
      }
      return false;
    case Report::Column:
      if (IsDigit(byte)) {
        column_ = WithDigit(column_ < 0 ? 0 : column_, byte);
        return false;
      }
      report_ = Report::None;
      return byte == 'R' && column_ >= 0;
  }
  return false;
}

void EncodingProbe::Incoming(std::string_view bytes, std::string& data) {
  for (const char byte : bytes) {
    const bool taking_out = (stage_ == Stage::Waiting && answers_ < 2) || (stage_ == Stage::Finished && owed_ > 0);
    if (!taking_out) {
      data.push_back(byte);
      // The kit's answer passes; the probe is due once it is whole.
      if (stage_ == Stage::Answer && Scan(byte)) stage_ = Stage::Due;
      continue;
    }
    const bool was_scanning = report_ != Report::None;
    if (!was_scanning && byte != '\x1b') {
      data.push_back(byte);
      continue;
    }
    held_.push_back(byte);
    if (Scan(byte)) {
      held_.clear();
      if (stage_ == Stage::Finished) {
        --owed_;
      } else if (answers_++ == 0) {
        first_row_ = row_;
        first_column_ = column_;
      } else {
        second_column_ = column_;
      }
      continue;
    }
    if (report_ == Report::None) {
      // Not an answer: the bytes are the caller's, and the last may start one.
      held_.pop_back();
      data.append(held_);
      held_.clear();
      if (byte == '\x1b') {
        held_.push_back(byte);
        report_ = Report::Escape;
        report_length_ = 1;
      } else {
        data.push_back(byte);
      }
    }
  }
}

std::string EncodingProbe::TakeProbe() {
  stage_ = Stage::Waiting;
  report_ = Report::None;
  return std::string(kProbe);
}

EncodingProbe::Finding EncodingProbe::Finish(std::string& data, std::string& erase) {
  Release(data);
  owed_ = answers_ < 2 ? 2 - answers_ : 0;
  stage_ = Stage::Finished;
  erase = "\r  ";
  if (answers_ > 0) {
    erase += "\x1b[" + std::to_string(first_row_) + ";" + std::to_string(first_column_) + "H";
  } else {
    erase += '\r';
  }
  return answers_ >= 2 && second_column_ == kUtf8Column ? Finding::Utf8 : Finding::Cp437;
}

void EncodingProbe::ReleaseHeld(std::string& data) {
  // Before the probe nothing is held, and the scan for the kit's answer goes
  // on across reads.
  if (stage_ == Stage::Finished) Release(data);
}

void EncodingProbe::Release(std::string& data) {
  data.append(held_);
  held_.clear();
  report_ = Report::None;
}

}  // namespace platform::host
