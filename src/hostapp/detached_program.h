#pragma once

#include <string>
#include <vector>

namespace hostapp {

// Starts `argv` (its program looked up on the search path) as a process of its own that this
// one neither waits for nor has to reap. False when it could not be started.
bool startDetachedProgram(const std::vector<std::string>& argv);

}  // namespace hostapp
