#pragma once

#include <string_view>

#include "extension/core/router_targets.h"
#include "platform/log.h"

namespace extension {

// Stands in for the operations that have no implementation: each logs one line naming itself
// and answers nothing. The composition root points a router target here until its subsystem
// implements the interface.
class UnbuiltOperations final : public SecretEditing,
                                public FavouritesAndAudit,
                                public Sharing,
                                public NeverSaveAndFiles,
                                public InPageMenu {
 public:
  explicit UnbuiltOperations(platform::Log& log) : log_(log) {}

  void addSecret(const Requester&, const util::Json&) override { unavailable("addSecret"); }
  void saveEditedSecret(const Requester&, const util::Json&) override {
    unavailable("saveEditedSecret");
  }
  void deleteSecret(const Requester&, const std::string&) override { unavailable("deleteSecret"); }

  void changeFavorites(const Requester&, const Payload&) override {
    unavailable("changeFavorites");
  }
  void auditSecretAccess(const Requester&, const Payload&) override {
    unavailable("auditSecretAccess");
  }

  void getShareSecretData(const Requester&, const std::string&) override {
    unavailable("getShareSecretData");
  }
  void sharePasswords(const Requester&, const std::string&, const util::Json&) override {
    unavailable("sharePasswords");
  }
  void sharePasswordsUG(const Requester&, const std::string&, const util::Json&) override {
    unavailable("sharePasswordsUG");
  }

  void sendNeverSaveUrls(const Requester&) override { unavailable("sendNeverSaveUrls"); }
  void deleteNeverSaveUrl(const Requester&, const Payload&) override {
    unavailable("deleteNeverSaveUrl");
  }
  void neverSave(const Requester&, const Payload&) override { unavailable("neverSave"); }
  void getSecretFile(const Requester&, const std::string&, const std::string&) override {
    unavailable("getSecretFile");
  }

  void sendContextMenuData(const platform::Page&, const MenuQuery&) override {
    unavailable("sendContextMenuData");
  }
  void sendSubMenuData(const platform::Page&, const std::string&, const std::string&) override {
    unavailable("sendSubMenuData");
  }
  void fillSpecificField(const platform::Page&, const util::Json&) override {
    unavailable("fillSpecificField");
  }

 private:
  void unavailable(std::string_view operation) {
    log_.line(std::string(operation) + " is not available yet");
  }

  platform::Log& log_;
};

}  // namespace extension
