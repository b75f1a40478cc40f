#pragma once

#include <vector>

#include "install/doctor.h"
#include "util/json.h"

namespace hostapp {

// A browser found on this machine and what `keyrona doctor` says of it.
using BrowserEntry = install::Finding;

// The doctor's report for the instructions page: the "browsers" list of install::doctorJson,
// so the page and `keyrona doctor --json` say the same.
util::Json browserReportJson(const std::vector<BrowserEntry>& browsers);

}  // namespace hostapp
