#include "hostapp/detached_program.h"

#include <glib.h>

namespace hostapp {

bool startDetachedProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) {
    return false;
  }
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const auto& argument : argv) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);
  // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib reaps the child itself.
  return g_spawn_async(nullptr, arguments.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                       nullptr, nullptr) != FALSE;
}

}  // namespace hostapp
