// main: installs the host back ends, runs the door, and does the final duties at every end.
#include "app/entry.h"
#include "platform/host/host_platform.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  platform::host::HostPlatform host(argc, argv);
  try {
    app::Main();
  } catch (const platform::ProcessEnded& ended) {
    return host.Finish(ended);
  }
  return host.Finish({0, {}});
}
