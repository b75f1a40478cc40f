#include "install/doctor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "install/program_run.h"
#include "platform/native_host_manifest.h"

namespace install {
namespace {

namespace fs = std::filesystem;
using platform::NativeHostManifest;

constexpr std::string_view kHostProgram = "keyrona-extension";

std::string problemCode(Problem problem) {
  switch (problem) {
    case Problem::none:
      return "";
    case Problem::missing:
      return "missing";
    case Problem::unparsable:
      return "unparsable";
    case Problem::wrongPath:
      return "wrongPath";
    case Problem::notExecutable:
      return "notExecutable";
    case Problem::doesNotRun:
      return "doesNotRun";
    case Problem::idNotAllowed:
      return "idNotAllowed";
    case Problem::sandboxed:
      return "sandboxed";
  }
  return "";
}

std::string packagingName(Packaging packaging) {
  switch (packaging) {
    case Packaging::package:
      return "package";
    case Packaging::flatpak:
      return "flatpak";
    case Packaging::snap:
      return "snap";
  }
  return "";
}

// Text a program printed, made safe to show: the first line, printable ASCII, at most 60
// characters.
std::string shownText(std::string_view text) {
  std::string shown;
  for (const char c : text.substr(0, text.find('\n'))) {
    if (shown.size() == 60) {
      shown += "...";
      break;
    }
    shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return shown;
}

std::string quoted(const fs::path& path) {
  return "\"" + shownText(path.string()) + "\"";
}

// Examines a manifest the browser reads; fills in `finding`'s problem, detail and version.
void examineManifest(const fs::path& file, const BrowserRow& row, const DoctorOptions& options,
                     Finding& finding) {
  const auto fail = [&finding](Problem problem, std::string detail) {
    finding.problem = problem;
    finding.detail = std::move(detail);
  };
  std::error_code error;
  if (!fs::exists(file, error)) {
    fail(Problem::missing, "no manifest at " + file.string());
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    fail(Problem::unparsable, file.string() + " cannot be read");
    return;
  }
  const auto manifest = util::parseJson(text.str());
  if (!manifest || !manifest->is_object()) {
    fail(Problem::unparsable, file.string() + " is not a JSON object");
    return;
  }
  const auto name = manifest->find("name");
  if (name == manifest->end() || !name->is_string() || *name != NativeHostManifest::kHostName) {
    fail(Problem::unparsable, file.string() + " does not name the host \"" +
                                  std::string(NativeHostManifest::kHostName) + "\"");
    return;
  }
  const auto type = manifest->find("type");
  if (type == manifest->end() || !type->is_string() || *type != "stdio") {
    fail(Problem::unparsable, file.string() + " does not give the type \"stdio\"");
    return;
  }
  const auto path_value = manifest->find("path");
  if (path_value == manifest->end() || !path_value->is_string() ||
      path_value->get<std::string>().empty()) {
    fail(Problem::wrongPath, file.string() + " names no program (\"path\")");
    return;
  }
  const fs::path program = path_value->get<std::string>();
  finding.named_program = program;
  if (!program.is_absolute()) {
    fail(Problem::wrongPath, "the manifest names the relative path " + quoted(program) +
                                 "; browsers need an absolute one");
    return;
  }
  if (!fs::exists(program, error)) {
    fail(Problem::wrongPath, "the manifest names " + quoted(program) + ", which does not exist");
    return;
  }
  if (fs::is_directory(program, error)) {
    fail(Problem::wrongPath, "the manifest names " + quoted(program) + ", a folder");
    return;
  }
  if (::access(program.c_str(), X_OK) != 0) {
    fail(Problem::notExecutable,
         "the manifest names " + quoted(program) + ", which is not executable");
    return;
  }
  const auto run = runWithTimeout(program, {"--version"}, options.probe_timeout);
  const auto ran = "the program " + quoted(program);
  switch (run.end) {
    case ProgramRun::End::not_started:
      fail(Problem::doesNotRun, ran + " cannot be started");
      return;
    case ProgramRun::End::timed_out:
      fail(Problem::doesNotRun, ran + " did not answer --version within " +
                                    std::to_string(options.probe_timeout.count()) + " ms");
      return;
    case ProgramRun::End::killed:
      fail(Problem::doesNotRun, ran + " ended by a signal when asked for --version");
      return;
    case ProgramRun::End::exited:
      break;
  }
  if (run.exit_status != 0) {
    fail(Problem::doesNotRun,
         ran + " ended with exit status " + std::to_string(run.exit_status) + " for --version");
    return;
  }
  if (!run.output.starts_with(std::string(kHostProgram) + " ")) {
    fail(Problem::doesNotRun, ran + " is not keyrona-extension: it answered --version with \"" +
                                  shownText(run.output) + "\"");
    return;
  }
  finding.host_version = shownText(run.output);
  const auto allowed = manifest->find(std::string(NativeHostManifest::allowedKey(row.family)));
  const auto ours =
      NativeHostManifest::allowedEntry(row.family, NativeHostManifest::ownExtensionId(row.family));
  if (allowed == manifest->end() || !allowed->is_array() ||
      std::find(allowed->begin(), allowed->end(), ours) == allowed->end()) {
    fail(Problem::idNotAllowed,
         "the manifest does not allow Keyrona's extension (\"" + ours + "\" in \"" +
             std::string(NativeHostManifest::allowedKey(row.family)) + "\")");
    return;
  }
  if (allowed->size() != 1) {
    fail(Problem::idNotAllowed,
         "the manifest also allows other extensions, which could then start the host and be "
         "handed the vault's keys");
    return;
  }
}

std::string sudo(const DoctorOptions& options) {
  return options.running_as_root ? "" : "sudo ";
}

std::string installCommand(const BrowserRow& row, const DoctorOptions& options) {
  const auto host = options.host_path.empty() ? std::string(kHostProgram)
                                              : shellQuoted(options.host_path.string());
  return host + " --install-manifest " + std::string(row.id);
}

// The fix of a manifest problem: writing our manifest again where the browser read the broken
// one (the user's manifest comes first, so a per-user one also mends a broken system-wide one).
std::string manifestFix(const Finding& finding, bool system_file, const BrowserLookup& lookup,
                        const DoctorOptions& options) {
  const auto& row = *finding.browser.row;
  if (finding.problem == Problem::notExecutable) {
    struct stat status {};
    const bool owned =
        ::stat(finding.named_program.c_str(), &status) == 0 && status.st_uid == ::geteuid();
    return (owned ? "" : sudo(options)) + "chmod a+x " +
           shellQuoted(finding.named_program.string());
  }
  std::error_code error;
  if (finding.problem == Problem::doesNotRun && !options.host_path.empty() &&
      fs::equivalent(finding.named_program, options.host_path, error)) {
    // Our own program is broken: writing the manifest again would name it again.
    return sudo(options) + "apt install --reinstall keyrona";
  }
  if (system_file) {
    return sudo(options) + installCommand(row, options) + " --system";
  }
  if (options.running_as_root) {
    // As root, the command writes the system-wide manifests unless told a profile folder.
    const auto profile = userProfileFolder(row, lookup.user);
    return installCommand(row, options) + " --user-data-dir " +
           shellQuoted(profile ? profile->string() : std::string("DIR"));
  }
  return installCommand(row, options);
}

void examineSandbox(const BrowserLookup& lookup, const DoctorOptions& options, Finding& finding) {
  const auto& row = *finding.browser.row;
  const std::string name(row.name);
  finding.problem = Problem::sandboxed;
  if (finding.browser.packaging == Packaging::flatpak) {
    finding.detail = "the Flatpak's sandbox cannot start keyrona-extension, a program outside it";
    const auto folder = flatpakManifestFolder(row, lookup.user);
    finding.note =
        "Keyrona's extension loads in " + name +
        " (Flatpak) but cannot reach its host, so it cannot unlock or fill anything. "
        "A manifest in " +
        (folder ? folder->string() : std::string("~/.var/app/") + std::string(row.flatpak_app)) +
        " would not help. Install " + name + " from a .deb package instead.";
  } else {
    finding.detail = "the Snap's sandbox cannot start keyrona-extension, a program outside it";
    finding.note = "Keyrona's extension loads in " + name +
                   " (Snap) but cannot reach its host. Use a browser that is not a Snap, or "
                   "Firefox, whose Snap starts the host through the desktop portal.";
  }
  // Only the browsers packaged by the distribution itself have a command that brings them.
  if (row.id == "chromium" && finding.browser.packaging == Packaging::flatpak) {
    finding.fix = sudo(options) + "apt install chromium && " + installCommand(row, options);
  } else if (row.id == "firefox") {
    finding.fix = sudo(options) + "apt install firefox-esr && " + installCommand(row, options);
  }
}

}  // namespace

std::string shellQuoted(std::string_view text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+=:@,").find(c) != std::string_view::npos;
  });
  if (plain) {
    return std::string(text);
  }
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

Finding examineBrowser(const FoundBrowser& browser, const BrowserLookup& lookup,
                       const DoctorOptions& options) {
  Finding finding;
  finding.browser = browser;
  const auto& row = *browser.row;
  const bool sandbox_cannot =
      browser.packaging == Packaging::flatpak ||
      (browser.packaging == Packaging::snap && row.snap_support != SnapSupport::portal);
  if (sandbox_cannot) {
    examineSandbox(lookup, options, finding);
    return finding;
  }
  if (browser.packaging == Packaging::snap) {
    finding.note =
        "Firefox from the Snap Store starts keyrona-extension through the desktop's "
        "WebExtensions portal (xdg-desktop-portal), which reads the same manifests; the first "
        "time, it asks whether Firefox may start it.";
  }
  // Browsers read the user's manifest first, then the system-wide one.
  const auto user_folder = userManifestFolder(row, lookup.user);
  const auto system_file = manifestFileIn(systemManifestFolder(row, lookup.root));
  std::error_code error;
  bool system = false;
  if (user_folder && fs::exists(manifestFileIn(*user_folder), error)) {
    finding.manifest = manifestFileIn(*user_folder);
  } else if (fs::exists(system_file, error) || !user_folder) {
    finding.manifest = system_file;
    system = true;
  } else {
    finding.manifest = manifestFileIn(*user_folder);
  }
  examineManifest(*finding.manifest, row, options, finding);
  if (!finding.ready()) {
    finding.fix = manifestFix(finding, system, lookup, options);
  }
  return finding;
}

std::vector<Finding> examineBrowsers(const BrowserLookup& lookup, const DoctorOptions& options) {
  std::vector<Finding> findings;
  for (const auto& browser : findBrowsers(lookup)) {
    findings.push_back(examineBrowser(browser, lookup, options));
  }
  return findings;
}

bool everyBrowserReady(const std::vector<Finding>& findings) {
  return !findings.empty() &&
         std::all_of(findings.begin(), findings.end(), [](const Finding& f) { return f.ready(); });
}

std::string doctorText(const std::vector<Finding>& findings) {
  std::string text;
  std::size_t ready = 0;
  for (const auto& finding : findings) {
    ready += finding.ready() ? 1 : 0;
    text += finding.browser.displayName() +
            (finding.ready() ? ": ready\n" : ": not ready: " + finding.detail + "\n");
    text += "  found:    " + finding.browser.location.string() + "\n";
    if (finding.manifest) {
      text += "  manifest: " + finding.manifest->string() + "\n";
    }
    if (!finding.host_version.empty()) {
      text += "  host:     " + finding.host_version + "\n";
    }
    if (!finding.note.empty()) {
      text += "  note:     " + finding.note + "\n";
    }
    if (!finding.fix.empty()) {
      text += "  fix:      " + finding.fix + "\n";
    }
    text += "\n";
  }
  if (findings.empty()) {
    return "No browser that Keyrona works with was found (Chromium, Google Chrome, Brave, "
           "Vivaldi, Microsoft Edge, Firefox).\n";
  }
  text += std::to_string(findings.size()) + (findings.size() == 1 ? " browser" : " browsers") +
          " found, " + std::to_string(ready) + " ready.\n";
  return text;
}

util::Json doctorJson(const std::vector<Finding>& findings) {
  util::Json browsers = util::Json::array();
  for (const auto& finding : findings) {
    browsers.push_back({
        {"id", finding.browser.key()},
        {"name", finding.browser.displayName()},
        {"packaging", packagingName(finding.browser.packaging)},
        {"location", finding.browser.location.string()},
        {"manifest", finding.manifest ? util::Json(finding.manifest->string()) : util::Json()},
        {"ready", finding.ready()},
        {"problem", finding.ready() ? util::Json() : util::Json(problemCode(finding.problem))},
        {"detail", finding.detail},
        {"note", finding.note},
        {"fix", finding.fix},
        {"hostVersion", finding.host_version},
    });
  }
  return {{"ready", everyBrowserReady(findings)}, {"browsers", std::move(browsers)}};
}

}  // namespace install
