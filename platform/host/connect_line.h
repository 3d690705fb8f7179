// A caller's line the door opens itself, by connecting to a BBS that listens for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/line.h"
#include "platform/host/telnet_codec.h"

namespace platform::host {

// Connects to HOST:PORT when the session opens; the BBS bridges the caller to
// that connection. Raw bytes, or telnet for a peer that speaks it.
class ConnectLine : public Line {
 public:
  static constexpr int kConnectMilliseconds = 10'000;  // for each address the host name gives

  ConnectLine(std::string host, std::string port, bool telnet);
  ~ConnectLine() override;
  std::string Describe() const override;
  bool NegotiatesTelnet() const override { return telnet_.has_value(); }

 protected:
  bool OpenDevice(std::string& error) override;
  void Decode(std::string_view wire, std::string& data) override;
  void Encode(std::string_view data, std::string& wire) override;
  std::string TakeReplies() override { return telnet_ ? telnet_->TakeWire() : std::string(); }

 private:
  std::string host_;
  std::string port_;
  std::optional<TelnetCodec> telnet_;
  int fd_ = -1;
};

}  // namespace platform::host
