// The installed services.
#include "platform/services.h"

namespace platform {

Services& Installed() {
  static Services services;
  return services;
}

}  // namespace platform
