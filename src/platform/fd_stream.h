#pragma once

#include <functional>
#include <string>
#include <thread>

#include "platform/bridge.h"
#include "platform/log.h"
#include "platform/task_poster.h"

namespace platform {

// Writes frames to a file descriptor (the browser's end of the host's stdout), blocking until
// each frame is written whole. A failed write is logged once; later frames are discarded.
class FdFrameSink final : public FrameSink {
 public:
  FdFrameSink(int fd, Log& log) : fd_(fd), log_(log) {}
  void writeFrame(std::string_view frame_bytes) override;

 private:
  int fd_;
  Log& log_;
  bool failed_ = false;
};

// Reads a file descriptor on its own thread and posts what it reads to the main loop, in
// order; `on_end` is posted once at end of input or on a read error. The thread blocks in
// read(2) and is joined on destruction, so destroy only after input ended.
class FdReader {
 public:
  FdReader(int fd, TaskPoster& poster, std::function<void(std::string bytes)> on_bytes,
           std::function<void()> on_end);
  ~FdReader();
  FdReader(const FdReader&) = delete;
  FdReader& operator=(const FdReader&) = delete;

 private:
  std::thread thread_;
};

}  // namespace platform
