// The start-up probes answered as a host without DOS services.
#include "platform/host/host_probes.h"

namespace platform::host {

HostProcess::HostProcess(int argc, char** argv) {
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    if (argv[i] != nullptr) arguments_.emplace_back(argv[i]);
  }
}

}  // namespace platform::host
