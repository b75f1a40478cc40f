#pragma once

namespace platform {

// Whether the network can be reached at all, as the online/offline decisions need it.
class Reachability {
 public:
  virtual ~Reachability() = default;
  virtual bool isReachable() = 0;
};

}  // namespace platform
