#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "extension/core/requester.h"

namespace extension {

// Lists, searches and pages the vault's secrets.
class SecretListing {
 public:
  struct PageQuery {
    std::optional<std::int64_t> offset;
    std::optional<std::string> search;
    std::optional<std::string> filter;
  };
  struct FrameQuery {
    std::optional<std::string> domain;
    std::optional<std::string> search;
    std::optional<std::string> frameurl;
  };

  virtual ~SecretListing() = default;
  // First page of the vault's secret list: "populateSecrets".
  virtual void sendFirstPage(const Requester& requester) = 0;
  // One page matching search and filter: "populateSecrets".
  virtual void sendSecretsPage(const Requester& requester, const PageQuery& query) = 0;
  // One page of the folder being viewed: "populateFolderSecrets".
  virtual void sendCurrentFolderSecrets(const Requester& requester, const PageQuery& query) = 0;
  // Fetches a folder's secrets from the server: "loadFolderSecrets".
  virtual void fetchFolderSecrets(const Requester& requester, const std::string& folder_id) = 0;
  // The secrets for a page's domain, for an unlocked vault: "show_secrets_list_for_frame".
  virtual void sendSecretsForFrame(const Requester& requester, const FrameQuery& query) = 0;
};

}  // namespace extension
