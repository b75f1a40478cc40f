#pragma once

#include "platform/main_loop.h"

namespace hostapp {

// Runs the program's main loop inside GLib's, which GTK owns: every few milliseconds the
// handlers that are ready (HTTP completions, timers, the sign-in's loopback listener) run on
// the main thread, between GTK's own events. Stops when destroyed.
class GlibMainLoopPump {
 public:
  explicit GlibMainLoopPump(platform::MainLoop& loop);
  ~GlibMainLoopPump();
  GlibMainLoopPump(const GlibMainLoopPump&) = delete;
  GlibMainLoopPump& operator=(const GlibMainLoopPump&) = delete;

 private:
  static int pump(void* self);

  platform::MainLoop& loop_;
  unsigned source_id_ = 0;
};

}  // namespace hostapp
