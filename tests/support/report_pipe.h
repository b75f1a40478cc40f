#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace testing_support {

// A named pipe at `path` that a program the test starts writes its report into, already open
// for reading so that the program's open does not wait for the test.
class ReportPipe {
 public:
  explicit ReportPipe(std::filesystem::path path);
  ~ReportPipe();
  ReportPipe(const ReportPipe&) = delete;
  ReportPipe& operator=(const ReportPipe&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // What was written until the last writer closed the pipe, or until nothing came for
  // `timeout`.
  std::string read(std::chrono::milliseconds timeout);

 private:
  std::filesystem::path path_;
  int fd_;
};

}  // namespace testing_support
