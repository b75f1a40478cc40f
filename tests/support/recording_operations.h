/*
 * Declares a test double that implements every router subsystem interface at once and turns each
 * call into one text line in calls. Each override passes its name and its arguments, rendered to
 * text and joined by spaces, to record(). who() renders a requester, the text() overloads render
 * payloads and queries, and page and tab ids are written as they are. Tests drive the router, then
 * read calls, operations() or activityCount(). The two methods that return a value always return
 * an empty optional.
 */
#pragma once

#include <string>
#include <vector>

#include "extension/core/popup_command_router.h"
#include "extension/core/router_targets.h"

namespace testing_support {

// Every subsystem the router reaches, recording each call as one line: the operation's name and
// its arguments ("sendChildFolders page:p1 0 0"). Plain state for router tests.
class RecordingOperations final : public extension::SessionLock,
                                  public extension::VaultUnlock,
                                  public extension::VaultKeys,
                                  public extension::VaultLoader,
                                  public extension::PopupCommands,
                                  public extension::PopupCommandHandler,
                                  public extension::SettingsCommands,
                                  public extension::SecretListing,
                                  public extension::ReferenceData,
                                  public extension::SecretDetails,
                                  public extension::SecretEditing,
                                  public extension::FavouritesAndAudit,
                                  public extension::AccessControl,
                                  public extension::Sharing,
                                  public extension::NeverSaveAndFiles,
                                  public extension::SavePrompts,
                                  public extension::InPageMenu,
                                  public extension::LoginPlayback {
 public:
  using Payload = extension::Payload;
  using Requester = extension::Requester;

  // Every call in order, activity-hook lines included; public so a test can read or clear it
  // directly.
  std::vector<std::string> calls;

  // Calls other than the activity hook.
  std::vector<std::string> operations() const;
  // Counts the restartInactivityTimer lines in calls.
  int activityCount() const;

  // Recorded like any other call; operations() leaves these lines out and activityCount() counts
  // them.
  void restartInactivityTimer() override { record("restartInactivityTimer"); }
  void performSignOut() override { record("performSignOut"); }
  // String arguments are written raw, so copying "x" records "copyWithAutoClear x"; text
  // containing spaces is not quoted.
  void copyWithAutoClear(const std::string& a0) override { record("copyWithAutoClear", a0); }
  // Requester-only calls record just who(): a popup request gives "checkLoginState popup".
  void checkLoginState(const Requester& a0) override { record("checkLoginState", who(a0)); }
  void fetchLoginData(const Requester& a0) override { record("fetchLoginData", who(a0)); }
  void storeLoginData(const Payload& a0) override { record("storeLoginData", text(a0)); }
  // A passphrase "pw" from page p1 with no payload records "validatePassphrase pw page:p1 none".
  void validatePassphrase(const std::string& a0, const Requester& a1, const Payload& a2) override {
    record("validatePassphrase", a0 + " " + who(a1) + " " + text(a2));
  }
  // Pages and tabs are written by bare id, without the "page:" prefix that who() adds.
  void sendTabViewKeys(const platform::Page& a0, const platform::Tab& a1) override {
    record("sendTabViewKeys", a0.id() + " " + a1.id());
  }
  void loadVaultData(const Requester& a0) override { record("loadVaultData", who(a0)); }
  void syncPopup(const Requester& a0) override { record("syncPopup", who(a0)); }
  void handlePopupCommand(const std::string& a0, const Payload& a1) override {
    record("handlePopupCommand", a0 + " " + text(a1));
  }
  void openTabView() override { record("openTabView"); }
  void launchWebsite() override { record("launchWebsite"); }
  void initiateDevMode() override { record("initiateDevMode"); }
  void storeKeys(const std::string& a0, const std::string& a1, const Requester& a2) override {
    record("storeKeys", a0 + " " + a1 + " " + who(a2));
  }
  // With no payload this records "operateInTab none".
  void operateInTab(const Payload& a0) override { record("operateInTab", text(a0)); }
  void sendAllSettings(const Requester& a0) override { record("sendAllSettings", who(a0)); }
  void changeSetting(const std::string& a0, const std::string& a1) override {
    record("changeSetting", a0 + " " + a1);
  }
  void changePasswordsLimit(const Requester& a0, const std::string& a1) override {
    record("changePasswordsLimit", who(a0) + " " + a1);
  }
  void setPasswordView(const std::string& a0) override { record("setPasswordView", a0); }
  void sendFirstPage(const Requester& a0) override { record("sendFirstPage", who(a0)); }
  // Absent query fields print as "-": a popup asking with offset 20 and nothing else records
  // "sendSecretsPage popup 20 - -".
  void sendSecretsPage(const Requester& a0, const PageQuery& a1) override {
    record("sendSecretsPage", who(a0) + " " + text(a1));
  }
  void sendCurrentFolderSecrets(const Requester& a0, const PageQuery& a1) override {
    record("sendCurrentFolderSecrets", who(a0) + " " + text(a1));
  }
  void fetchFolderSecrets(const Requester& a0, const std::string& a1) override {
    record("fetchFolderSecrets", who(a0) + " " + a1);
  }
  // Frame queries print domain, search and frame URL, each "-" when absent.
  void sendSecretsForFrame(const Requester& a0, const FrameQuery& a1) override {
    record("sendSecretsForFrame", who(a0) + " " + text(a1));
  }
  // The integer is written in decimal: requester popup, "f" and 5 record "sendChildFolders popup f
  // 5".
  void sendChildFolders(const Requester& a0, const std::string& a1, std::int64_t a2) override {
    record("sendChildFolders", who(a0) + " " + a1 + " " + std::to_string(a2));
  }
  void sendFolderSearch(const Requester& a0, const std::string& a1) override {
    record("sendFolderSearch", who(a0) + " " + a1);
  }
  void sendPasswordPolicies(const Requester& a0) override {
    record("sendPasswordPolicies", who(a0));
  }
  void sendAddFormData(const Requester& a0) override { record("sendAddFormData", who(a0)); }
  // The completion is dropped without being called, so a caller waiting on it never gets a result.
  void fetchSecretDetails(const std::string& a0, DetailsCompletion) override {
    record("fetchSecretDetails", a0);
  }
  // Records the id, then always reports that no data exists.
  std::optional<std::string> getSecretData(const std::string& a0) override {
    record("getSecretData", a0);
    return std::nullopt;
  }
  // Records the id and the JSON, then always returns an empty optional.
  std::optional<util::Json> checkoutSecretDetails(const std::string& a0,
                                                  const util::Json& a1) override {
    record("checkoutSecretDetails", a0 + " " + text(a1));
    return std::nullopt;
  }
  void showSecret(const Requester& a0, const std::string& a1) override {
    record("showSecret", who(a0) + " " + a1);
  }
  void showEditSecret(const Requester& a0, const std::string& a1) override {
    record("showEditSecret", who(a0) + " " + a1);
  }
  void addSecret(const Requester& a0, const util::Json& a1) override {
    record("addSecret", who(a0) + " " + text(a1));
  }
  void saveEditedSecret(const Requester& a0, const util::Json& a1) override {
    record("saveEditedSecret", who(a0) + " " + text(a1));
  }
  void deleteSecret(const Requester& a0, const std::string& a1) override {
    record("deleteSecret", who(a0) + " " + a1);
  }
  void changeFavorites(const Requester& a0, const Payload& a1) override {
    record("changeFavorites", who(a0) + " " + text(a1));
  }
  void auditSecretAccess(const Requester& a0, const Payload& a1) override {
    record("auditSecretAccess", who(a0) + " " + text(a1));
  }
  void requestSecretAccess(const Requester& a0, const std::string& a1,
                           const util::Json& a2) override {
    record("requestSecretAccess", who(a0) + " " + a1 + " " + text(a2));
  }
  void checkOutSecret(const Requester& a0, const std::string& a1, const std::string& a2) override {
    record("checkOutSecret", who(a0) + " " + a1 + " " + a2);
  }
  void checkInSecret(const Requester& a0, const std::string& a1) override {
    record("checkInSecret", who(a0) + " " + a1);
  }
  void getRequestDetails(const Requester& a0, const std::string& a1) override {
    record("getRequestDetails", who(a0) + " " + a1);
  }
  void cancelAccessRequest(const Requester& a0, const std::string& a1) override {
    record("cancelAccessRequest", who(a0) + " " + a1);
  }
  void getShareSecretData(const Requester& a0, const std::string& a1) override {
    record("getShareSecretData", who(a0) + " " + a1);
  }
  void sharePasswords(const Requester& a0, const std::string& a1, const util::Json& a2) override {
    record("sharePasswords", who(a0) + " " + a1 + " " + text(a2));
  }
  void sharePasswordsUG(const Requester& a0, const std::string& a1, const util::Json& a2) override {
    record("sharePasswordsUG", who(a0) + " " + a1 + " " + text(a2));
  }
  void sendNeverSaveUrls(const Requester& a0) override { record("sendNeverSaveUrls", who(a0)); }
  void deleteNeverSaveUrl(const Requester& a0, const Payload& a1) override {
    record("deleteNeverSaveUrl", who(a0) + " " + text(a1));
  }
  void neverSave(const Requester& a0, const Payload& a1) override {
    record("neverSave", who(a0) + " " + text(a1));
  }
  void getSecretFile(const Requester& a0, const std::string& a1, const std::string& a2) override {
    record("getSecretFile", who(a0) + " " + a1 + " " + a2);
  }
  void saveOrUpdateSecret(const platform::Page& a0, const util::Json& a1) override {
    record("saveOrUpdateSecret", a0.id() + " " + text(a1));
  }
  void saveFrameLoaded(const platform::Page& a0, const Payload& a1) override {
    record("saveFrameLoaded", a0.id() + " " + text(a1));
  }
  void updateFrameLoaded(const platform::Page& a0, const Payload& a1) override {
    record("updateFrameLoaded", a0.id() + " " + text(a1));
  }
  // save prints "save" and any other Frame prints "update"; the flag prints "true" or "false".
  void sendFrameKey(const platform::Page& a0, Frame a1, bool a2) override {
    record("sendFrameKey", a0.id() + " " + std::string(a1 == Frame::save ? "save" : "update") +
                               " " + std::string(a2 ? "true" : "false"));
  }
  void storePendingPrompt(const platform::Tab& a0, const Payload& a1) override {
    record("storePendingPrompt", a0.id() + " " + text(a1));
  }
  void discardPendingPrompt(const platform::Tab& a0) override {
    record("discardPendingPrompt", a0.id());
  }
  // The pointer payload comes last, after domain, parent domain and URL.
  void sendContextMenuData(const platform::Page& a0, const MenuQuery& a1) override {
    record("sendContextMenuData", a0.id() + " " + text(a1));
  }
  void sendSubMenuData(const platform::Page& a0, const SubMenuQuery& a1) override {
    record("sendSubMenuData", a0.id() + " " + text(a1));
  }
  void fillSpecificField(const platform::Page& a0, const util::Json& a1) override {
    record("fillSpecificField", a0.id() + " " + text(a1));
  }
  // Fields follow the parameter order, so here the JSON comes before the page id.
  void startLogin(const util::Json& a0, const platform::Page& a1) override {
    record("startLogin", text(a0) + " " + a1.id());
  }
  void startNewTabLogin(const Payload& a0, const Requester& a1) override {
    record("startNewTabLogin", text(a0) + " " + who(a1));
  }
  // Written as tab id, page id, then the payload text.
  void resumeInTab(const platform::Tab& a0, const platform::Page& a1, const Payload& a2) override {
    record("resumeInTab", a0.id() + " " + a1.id() + " " + text(a2));
  }
  void formPageInTab(const platform::Tab& a0, const platform::Page& a1) override {
    record("formPageInTab", a0.id() + " " + a1.id());
  }
  void advancePlayback(const util::Json& a0, const platform::Page& a1) override {
    record("advancePlayback", text(a0) + " " + a1.id());
  }
  void markReloading(const platform::Tab& a0) override { record("markReloading", a0.id()); }
  void endPlayback(const platform::Tab& a0) override { record("endPlayback", a0.id()); }

 private:
  // No space is added when args is empty, so an argument rendered as empty text records only the
  // name, the same as an argument-free call.
  void record(std::string name, const std::string& args = "") {
    calls.push_back(args.empty() ? name : name + " " + args);
  }
  static std::string who(const Requester& requester);
  static std::string text(const Payload& payload);
  static std::string text(const PageQuery& query);
  static std::string text(const FrameQuery& query);
  static std::string text(const MenuQuery& query);
  static std::string text(const SubMenuQuery& query);
};

// The router's targets for a test: every subsystem records into `ops`; the session state and
// the page loads (over `ops` as the playback) are the real ones the test owns.
extension::RouterTargets recordingRouterTargets(RecordingOperations& ops,
                                                extension::SessionState& session,
                                                extension::PageLoads& page_loads,
                                                platform::Log& log);

}  // namespace testing_support
