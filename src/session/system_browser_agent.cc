#include "session/system_browser_agent.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace session {
namespace {

bool hasGraphicalSession() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (display != nullptr && *display != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

bool SystemBrowserAgent::startOpener(const std::string& url) const {
  if (!hasGraphicalSession()) {
    return false;
  }
  std::vector<char*> argv = {const_cast<char*>(opener_.c_str()), const_cast<char*>(url.c_str()),
                             nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, opener_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  // Some openers stay until the browser closes; reap it without making the sign-in wait.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

void SystemBrowserAgent::open(const std::string& authorization_url, const std::string&, Failure) {
  if (startOpener(authorization_url)) {
    tell_user_("Your browser should now show the sign-in page. If it does not, open:\n" +
               authorization_url);
  } else {
    tell_user_("Open this address in a browser to sign in:\n" + authorization_url);
  }
}

}  // namespace session
