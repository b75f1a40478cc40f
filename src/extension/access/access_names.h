#pragma once

#include <string_view>

// The answers of access control to pages (docs/secret-details.md); "showSecret" and "error" are
// in page_message_names.h.
namespace extension::names {

inline constexpr std::string_view kShowAccessControlPending = "showAccessControlPending";
inline constexpr std::string_view kHideSecretDetails = "hideSecretDetails";
inline constexpr std::string_view kShowAccessRequestDetails = "showAccessRequestDetails";
inline constexpr std::string_view kAccessRequestCancelled = "accessRequestCancelled";

// The "error" answer of a failed access request: {"message": kErrorSendingAccessRequest}.
inline constexpr std::string_view kKeyMessage = "message";
inline constexpr std::string_view kErrorSendingAccessRequest = "Error sending access request";

}  // namespace extension::names
