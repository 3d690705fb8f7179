// Whether a telnet caller's terminal takes UTF-8, found out once the kit's ANSI check has its answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::host {

// The door's side of one question to the caller's terminal, asked once per
// line: bytes in, bytes out, no I/O. It waits for the kit's cursor-position
// request and its answer, which pass untouched; then the probe goes out: a
// request, CR, one two-byte UTF-8 character and a second request. The column
// of the second answer tells how far the character moved the cursor: one
// column on a UTF-8 terminal, two where each byte is a glyph of its own (code
// page 437). The probe's answers never reach the kit, and the erasing bytes
// put the row's first two cells back to blanks and the cursor where it stood.
class EncodingProbe {
 public:
  enum class Finding : std::uint8_t { Cp437, Utf8 };
  // How long the caller has to answer the probe; silence means code page 437.
  static constexpr int kAnswerMilliseconds = 2000;

  // The kit's bytes on their way out (before any translation). Its
  // cursor-position request starts the wait for the answer; anything the kit
  // sends while it waits means the kit has stopped waiting, and no probe follows.
  void Outgoing(std::string_view kit_bytes);
  // Bytes from the caller (telnet already stripped): what is the kit's is
  // appended to `data`, the probe's answers are taken out. While the probe
  // waits, a possible start of an answer is held back until it is whole or
  // proves to be something else.
  void Incoming(std::string_view bytes, std::string& data);
  // True once, when the kit's request has had its answer: the probe is to go out.
  bool ProbeDue() const { return stage_ == Stage::Due; }
  // The probe's bytes; the probe then waits for its two answers.
  std::string TakeProbe();
  // Both of the probe's answers are in.
  bool Answered() const { return stage_ == Stage::Waiting && answers_ == 2; }
  // Ends the wait, answered or not: held bytes go to `data`, the bytes that
  // erase what the probe showed to `erase`. Answers still owed are taken out of
  // what comes later, when one arrives whole within one read.
  Finding Finish(std::string& data, std::string& erase);
  // After Finish: hands over a held possible answer at the end of a read.
  void ReleaseHeld(std::string& data);

 private:
  enum class Stage : std::uint8_t { Request, Answer, Due, Waiting, Finished };
  // A cursor report ESC [ row ; column R, byte by byte.
  enum class Report : std::uint8_t { None, Escape, Bracket, Row, Column };

  // Feeds one byte to the report scanner; true when it completes a report.
  bool Scan(char byte);
  // Hands the held bytes to `data` and starts the scan afresh.
  void Release(std::string& data);

  Stage stage_ = Stage::Request;
  std::size_t request_matched_ = 0;  // bytes of ESC [ 6 n seen so far
  Report report_ = Report::None;
  int report_length_ = 0;  // bytes of the report being scanned
  int row_ = 0;
  int column_ = 0;
  std::string held_;  // bytes of a report being scanned, while answers are taken out
  int answers_ = 0;
  int owed_ = 0;      // answers to take out after Finish
  int first_row_ = 0;
  int first_column_ = 0;
  int second_column_ = 0;
};

}  // namespace platform::host
