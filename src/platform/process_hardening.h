#pragma once

#include <optional>
#include <string>

namespace platform {

// Keeps the vault's keys and the sign-in's tokens in this process's memory from being read
// out of it: no core dump is written (RLIMIT_CORE 0), and the process is not dumpable, which
// also refuses ptrace and /proc/<pid>/mem to other processes of the same user. Called first
// thing by each program's main. Nothing on success, else what could not be refused (the
// program goes on: this is a defence, not a condition for working).
std::optional<std::string> refuseCoreDumpsAndTracing();

}  // namespace platform
