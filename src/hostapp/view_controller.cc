#include "hostapp/view_controller.h"

#include "hostapp/app_message.h"
#include "util/json.h"

namespace hostapp {

void ViewController::showLoadingHTML() {
  services_.window.loadPage(kLoadingPage);
}

void ViewController::updateWebView() {
  services_.window.loadPage(kInstructionsPage);
}

void ViewController::pageLoaded(std::string_view uri) {
  if (ourPageAt(uri) == kInstructionsPage) {
    showBrowserReport();
  }
}

void ViewController::showBrowserReport() {
  const auto report = browserReportJson(services_.find_browsers());
  services_.window.runScript("window.KvInstructions && KvInstructions.showBrowsers(" +
                             util::dumpCompact(report) + ");");
}

void ViewController::didReceiveScriptMessage(std::string_view page_uri,
                                             std::string_view body_json) {
  if (!ourPageAt(page_uri)) {
    return;
  }
  const auto message = parseAppMessage(body_json);
  if (!message) {
    return;
  }
  switch (message->kind) {
    case AppMessage::Kind::signout:
      sign_out_();
      return;
    case AppMessage::Kind::safariPreferences:
      if (const auto error = services_.preferences.showPreferencesForExtension(message->browser)) {
        services_.log.line("Error occured");  // sic
        services_.log.line("keyrona: " + *error);
      }
      // An installed host shows on the page at once.
      if (ourPageAt(page_uri) == kInstructionsPage) {
        showBrowserReport();
      }
      return;
  }
}

}  // namespace hostapp
