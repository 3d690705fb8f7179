// A line that speaks telnet.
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
  // How long a listening line waits for its caller before it gives up.
  static constexpr int kAcceptLimitMilliseconds = 300'000;
  // How long a new connection has to answer the door's telnet offers.
  static constexpr int kOpeningMilliseconds = 5'000;

  // An inherited, connected socket; passive when the BBS has negotiated already.
  explicit TelnetLine(int fd, bool passive = false);
  // Listens on address:port and takes, at Open, the first connection that
  // answers the telnet offers; one that leaves or stays silent is dropped and
  // the line listens on. After `accept_limit_ms` with no caller Open fails.
  TelnetLine(std::string address, std::string port, int accept_limit_ms = kAcceptLimitMilliseconds,
             int opening_ms = kOpeningMilliseconds);
  ~TelnetLine() override;
  std::string Describe() const override;
  bool NegotiatesTelnet() const override { return !passive_; }
  // An inherited socket must be one; a listener has nothing handed down.
  bool CheckInherited(std::string& error) const override {
    return listening_ || CheckInheritedDescriptor(fd_, InheritedUse::Socket, error);
  }

 protected:
  bool OpenDevice(std::string& error) override;
  void Decode(std::string_view wire, std::string& data) override { codec_->Receive(wire, data); }
  void Encode(std::string_view data, std::string& wire) override;
  std::string TakeReplies() override { return codec_->TakeWire(); }

 private:
  bool Accept(std::string& error);
  // Offers telnet on a new connection and waits for its first answer; true when
  // it comes. The codec then holds the state of that negotiation.
  bool AnswersTheOpening(int candidate, int wait_ms);

  std::unique_ptr<TelnetCodec> codec_ = std::make_unique<TelnetCodec>();
  int fd_ = -1;
  bool listening_ = false;
  int accept_limit_ms_ = kAcceptLimitMilliseconds;
  int opening_ms_ = kOpeningMilliseconds;
  bool passive_ = false;
  std::string address_;
  std::string port_;
};

}  // namespace platform::host
