#include "hostapp/glib_main_loop_pump.h"

#include <glib.h>

#include <asio/io_context.hpp>

namespace hostapp {
namespace {

// Short enough that a reply or a redirect is handled before anyone could notice, long enough
// that an idle window costs next to nothing.
constexpr guint kPumpIntervalMs = 10;

}  // namespace

GlibMainLoopPump::GlibMainLoopPump(platform::MainLoop& loop) : loop_(loop) {
  source_id_ = g_timeout_add(kPumpIntervalMs, &GlibMainLoopPump::pump, this);
}

GlibMainLoopPump::~GlibMainLoopPump() {
  g_source_remove(source_id_);
}

int GlibMainLoopPump::pump(void* self) {
  auto& context = static_cast<GlibMainLoopPump*>(self)->loop_.context();
  // An io_context that ran out of work stays stopped until restarted.
  if (context.stopped()) {
    context.restart();
  }
  context.poll();
  return G_SOURCE_CONTINUE;
}

}  // namespace hostapp
