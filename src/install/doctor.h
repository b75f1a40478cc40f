#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "install/browser_discovery.h"
#include "util/json.h"

namespace install {

// What keeps a browser from starting Keyrona's host, if anything.
enum class Problem {
  none,
  missing,        // no manifest of ours where the browser reads it
  unparsable,     // not a JSON manifest of ours
  wrongPath,      // its "path" is not absolute or names nothing that exists
  notExecutable,  // it names a file that cannot be run
  doesNotRun,     // the program does not answer --version as keyrona-extension does
  idNotAllowed,   // our extension is not the one the manifest allows
  sandboxed,      // the browser's sandbox cannot start a program outside it
};

// What `keyrona doctor` found for one browser.
struct Finding {
  FoundBrowser browser;
  // The manifest the browser reads (or would read when written); nothing for a sandbox that
  // cannot start a host at all.
  std::optional<std::filesystem::path> manifest;
  Problem problem = Problem::none;
  // What is wrong, in a sentence; empty when ready.
  std::string detail;
  // What works and what does not in a sandboxed browser; empty for the others.
  std::string note;
  // The command that fixes the problem; empty when ready or when no command can.
  std::string fix;
  // The program the manifest names; empty when it names none.
  std::filesystem::path named_program;
  // What the host answered to --version ("keyrona-extension 1.0.0"); empty when it did not.
  std::string host_version;

  bool ready() const { return problem == Problem::none; }
};

struct DoctorOptions {
  // The keyrona-extension that fix commands name.
  std::filesystem::path host_path;
  // How long the host named by a manifest may take to answer --version.
  std::chrono::milliseconds probe_timeout{3000};
  // Whether the commands run as root (no "sudo" then).
  bool running_as_root = false;
};

// Examines every browser that findBrowsers finds: whether our manifest is where it reads it
// (the user's folder first, then the system-wide one, as browsers look), parses, names a
// program that exists, can be run and answers --version as keyrona-extension, and allows our
// extension; a sandboxed browser is said plainly to work, or not.
std::vector<Finding> examineBrowsers(const BrowserLookup& lookup, const DoctorOptions& options);

// Examines one browser.
Finding examineBrowser(const FoundBrowser& browser, const BrowserLookup& lookup,
                       const DoctorOptions& options);

// True when at least one browser was found and every one found is ready.
bool everyBrowserReady(const std::vector<Finding>& findings);

// The report as text for a terminal, one paragraph per browser, then a summary line.
std::string doctorText(const std::vector<Finding>& findings);

// The report as JSON: {"ready", "browsers": [{"id", "name", "packaging", "location",
// "manifest", "ready", "problem", "detail", "note", "fix", "hostVersion"}]}.
util::Json doctorJson(const std::vector<Finding>& findings);

// `text` quoted for a POSIX shell when it needs to be.
std::string shellQuoted(std::string_view text);

}  // namespace install
