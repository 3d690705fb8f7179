// The telnet protocol of a caller's connection.
#pragma once

#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace platform::host {

// The telnet protocol of a caller's connection, bytes in and bytes out; it owns
// no socket. The door offers to echo, to suppress go-ahead and binary both ways;
// a client that refuses them all still gets a working session. Data never
// contains protocol bytes, and the client's CR NUL and CR LF each become one CR.
class TelnetCodec {
 public:
  // A passive codec is for a connection whose telnet the BBS has negotiated
  // already: it offers and answers nothing, and only strips and escapes.
  explicit TelnetCodec(bool passive = false);
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Queues the door's opening offers; they leave with the next TakeWire().
  void Start();
  // Takes bytes from the peer: appends the data among them to `data`; answers
  // to the peer's requests are queued for TakeWire().
  void Receive(std::string_view wire, std::string& data);
  // Queues data for the peer, with IAC (255) doubled.
  void Send(std::string_view data);
  // The bytes to write to the peer, in order; empties the queue.
  std::string TakeWire();
  bool HasWire() const { return !wire_.empty(); }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* user_data);
  void OnData(std::string_view bytes);

  telnet_t* telnet_ = nullptr;
  bool passive_ = false;
  std::string wire_;
  std::string* data_ = nullptr;  // the caller's buffer during Receive
  bool after_cr_ = false;        // the last data byte was CR: a NUL or LF after it is dropped
  // The library gives up on a subnegotiation too long for its buffer and reads the
  // rest of it as data; that rest is dropped here up to its IAC SE.
  bool in_overlong_subnegotiation_ = false;
};

}  // namespace platform::host
