#pragma once

#include <optional>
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
  struct SubMenuQuery {
    // The menu entry's secret, handed back as it came.
    util::Json secret;
    // The secret-type id whose fields the sub-menu lists.
    std::string account_type;
    // The frame the menu runs in; answered as "frameurl".
    std::optional<std::string> url;
  };

  virtual ~InPageMenu() = default;
  // "populateContextMenuData".
  virtual void sendContextMenuData(const platform::Page& page, const MenuQuery& query) = 0;
  // "loadSubMenuData".
  virtual void sendSubMenuData(const platform::Page& page, const SubMenuQuery& query) = 0;
  // "fillSpecificField".
  virtual void fillSpecificField(const platform::Page& page, const util::Json& user_info) = 0;
};

}  // namespace extension
