#pragma once

#include <memory>
#include <string>

#include "support/ready_line_process.h"

namespace testing_support {

// A virtual X display of its own for a test: `Xvfb -displayfd` on the first free display
// number, no TCP. Stopped when the object goes.
class XvfbDisplay {
 public:
  static bool installed();
  // Nothing when Xvfb did not start (`error` says why).
  static std::unique_ptr<XvfbDisplay> start(std::string& error);

  // The display's name for DISPLAY and xcb_connect, as ":N".
  const std::string& name() const { return name_; }

 private:
  XvfbDisplay(std::unique_ptr<ReadyLineProcess> server, std::string name)
      : server_(std::move(server)), name_(std::move(name)) {}

  std::unique_ptr<ReadyLineProcess> server_;
  std::string name_;
};

}  // namespace testing_support
