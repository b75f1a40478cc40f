/*
 * Decides reachability from the system's interface list. Each call to getifaddrs takes a fresh
 * snapshot, unless an override was parsed at construction.
 */
#include "platform/system_reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace platform {
namespace {

bool hasUsableAddress(const ifaddrs& entry) {
  if (entry.ifa_addr == nullptr || (entry.ifa_flags & IFF_LOOPBACK) != 0 ||
      (entry.ifa_flags & IFF_UP) == 0 || (entry.ifa_flags & IFF_RUNNING) == 0) {
    return false;
  }
  if (entry.ifa_addr->sa_family == AF_INET) {
    return true;
  }
  if (entry.ifa_addr->sa_family == AF_INET6) {
    const auto* address = reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr);
    return !IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr) &&
           !IN6_IS_ADDR_LOOPBACK(&address->sin6_addr);
  }
  return false;
}

}  // namespace

SystemReachability::SystemReachability(std::optional<std::string_view> override_value) {
  if (override_value) {
    // An unrecognized value gives nullopt, so forced_ stays empty and the system is asked.
    forced_ = parseOverride(*override_value);
  }
}

std::optional<bool> SystemReachability::parseOverride(std::string_view value) {
  if (value == "online") {
    return true;
  }
  if (value == "offline") {
    return false;
  }
  return std::nullopt;
}

bool SystemReachability::isReachable() {
  if (forced_) {
    return *forced_;
  }
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    return false;  // no monitor, no network
  }
  bool reachable = false;
  // The loop stops at the first usable entry, and the list is freed on every path that allocated
  // it.
  for (const ifaddrs* entry = list; entry != nullptr && !reachable; entry = entry->ifa_next) {
    reachable = hasUsableAddress(*entry);
  }
  ::freeifaddrs(list);
  return reachable;
}

}  // namespace platform
