#pragma once

#include <string>

#include "extension/core/payload.h"
#include "platform/browser.h"

namespace extension {

// The in-page menu and the filling of single fields.
class InPageMenu {
 public:
  struct MenuQuery {
    std::string domain;
    std::string parent_domain;
    std::string url;
    Payload pointer;
  };

  virtual ~InPageMenu() = default;
  // "populateContextMenuData".
  virtual void sendContextMenuData(const platform::Page& page, const MenuQuery& query) = 0;
  // "loadSubMenuData".
  virtual void sendSubMenuData(const platform::Page& page, const std::string& secret,
                               const std::string& account_type) = 0;
  // "fillSpecificField".
  virtual void fillSpecificField(const platform::Page& page, const util::Json& user_info) = 0;
};

}  // namespace extension
