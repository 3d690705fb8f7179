#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/host/line.h"
#include "platform/host/telnet_codec.h"

namespace platform::host {

// A telnet connection: the codec turns the kit's bytes into telnet and back, the
// line only moves them. Either a socket the BBS hands down (left open for it),
// or one caller accepted on a listening address.
class TelnetLine : public Line {
 public:
  // An inherited, connected socket; passive when the BBS has negotiated already.
  explicit TelnetLine(int fd, bool passive = false);
  // Listens on address:port and accepts one caller at Open.
  TelnetLine(std::string address, std::string port);
  ~TelnetLine() override;
  std::string Describe() const override;

 protected:
  bool OpenDevice(std::string& error) override;
  void Decode(std::string_view wire, std::string& data) override { codec_.Receive(wire, data); }
  void Encode(std::string_view data, std::string& wire) override;
  std::string TakeReplies() override { return codec_.TakeWire(); }

 private:
  bool Accept(std::string& error);

  TelnetCodec codec_;
  int fd_ = -1;
  bool listening_ = false;
  bool passive_ = false;
  std::string address_;
  std::string port_;
};

std::unique_ptr<Line> MakeTelnetSocketLine(int fd, bool passive = false);
// "ADDR:PORT" (an IPv6 address in brackets); null with a reason when malformed.
std::unique_ptr<Line> MakeTelnetListenLine(std::string_view address_and_port, std::string& error);

}  // namespace platform::host
