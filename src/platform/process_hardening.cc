#include "platform/process_hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::optional<std::string> refuseCoreDumpsAndTracing() {
  std::optional<std::string> failure;
  const rlimit no_core = {.rlim_cur = 0, .rlim_max = 0};
  if (::setrlimit(RLIMIT_CORE, &no_core) != 0) {
    failure = std::string("cannot refuse core dumps: ") + std::strerror(errno);
  }
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
    failure = std::string("cannot refuse tracing: ") + std::strerror(errno);
  }
  return failure;
}

}  // namespace platform
