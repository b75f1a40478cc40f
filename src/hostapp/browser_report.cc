#include "hostapp/browser_report.h"

namespace hostapp {

util::Json browserReportJson(const std::vector<BrowserEntry>& browsers) {
  return install::doctorJson(browsers)["browsers"];
}

}  // namespace hostapp
