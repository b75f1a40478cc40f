#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace install {

// How a program run with a time limit ended.
struct ProgramRun {
  enum class End { exited, killed, timed_out, not_started };
  End end = End::not_started;
  int exit_status = -1;  // when exited
  std::string output;    // its stdout, at most 4 KiB
};

// Runs `program` with `arguments`, stdin and stderr on /dev/null, and waits at most `timeout`
// for it to end; a program still running then is killed. Blocks the calling thread.
ProgramRun runWithTimeout(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments,
                          std::chrono::milliseconds timeout);

}  // namespace install
