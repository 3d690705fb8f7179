// The telnet protocol through libtelnet: negotiation, escaping, CR NUL.
#include "platform/host/telnet_codec.h"

#include <cstddef>  // libtelnet.h uses size_t without including it
#include <cstring>

#include <libtelnet.h>

#include <array>

namespace platform::host {
namespace {

// What the door will do and what it accepts the client doing; libtelnet answers
// every other request with a refusal.
const std::array<telnet_telopt_t, 4> kOptions = {{
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
}};

// Two bytes that no deflate stream starts with (they fail the header check).
constexpr std::array<char, 2> kNotDeflate = {'\xff', '\xff'};

bool IsSubnegotiationGivenUp(const telnet_event_t::error_t& error) {
  const auto holds = [](const char* text, const char* part) {
    return text != nullptr && std::strstr(text, part) != nullptr;
  };
  return holds(error.func, "_buffer_byte") || holds(error.msg, "subnegotiation buffer");
}

}  // namespace

TelnetCodec::TelnetCodec(bool passive)
    : telnet_(telnet_init(kOptions.data(), &TelnetCodec::OnEvent,
                          static_cast<unsigned char>(passive ? TELNET_FLAG_PROXY : 0), this)),
      passive_(passive) {}

TelnetCodec::~TelnetCodec() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetCodec::Start() {
  if (telnet_ == nullptr || passive_) return;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

void TelnetCodec::Receive(std::string_view wire, std::string& data) {
  if (telnet_ == nullptr || wire.empty()) return;
  data_ = &data;
  telnet_recv(telnet_, wire.data(), wire.size());
  data_ = nullptr;
}

void TelnetCodec::Send(std::string_view data) {
  if (telnet_ == nullptr || data.empty()) return;
  telnet_send(telnet_, data.data(), data.size());
}

std::string TelnetCodec::TakeWire() {
  std::string taken;
  taken.swap(wire_);
  return taken;
}

void TelnetCodec::OnData(std::string_view bytes) {
  if (data_ == nullptr || in_overlong_subnegotiation_) return;
  for (const char c : bytes) {
    const bool was_after_cr = after_cr_;
    after_cr_ = (c == '\r');
    if (was_after_cr && (c == '\0' || c == '\n')) continue;
    data_->push_back(c);
  }
}

void TelnetCodec::OnEvent(telnet_t*, telnet_event_t* event, void* user_data) {
  auto& self = *static_cast<TelnetCodec*>(user_data);
  switch (event->type) {
    case TELNET_EV_DATA:
      self.OnData({event->data.buffer, event->data.size});
      break;
    case TELNET_EV_SEND:
      self.wire_.append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_WARNING:
      // The library leaves the event's error code unset, so the event itself
      // says what happened: only a failure to buffer a subnegotiation byte
      // makes the library give up on it and read the rest of it as data.
      if (IsSubnegotiationGivenUp(event->error)) self.in_overlong_subnegotiation_ = true;
      break;
    case TELNET_EV_COMPRESS:
      // The door never offers compression; a client that starts it anyway has
      // broken the protocol. A stream that cannot be inflated makes the library
      // drop its inflater at once, so what follows is read as sent.
      if (event->compress.state != 0) telnet_recv(self.telnet_, kNotDeflate.data(), kNotDeflate.size());
      break;
    case TELNET_EV_IAC:
      if (event->iac.cmd == TELNET_SE) self.in_overlong_subnegotiation_ = false;
      break;
    default:
      // Commands, subnegotiations and the library's warnings about malformed
      // sequences: nothing for the kit, and no reason to drop the caller.
      break;
  }
}

}  // namespace platform::host
