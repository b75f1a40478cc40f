#pragma once

#include <string_view>

// The vocabulary of the save and update prompts: the messages to the page scripts and to the
// prompts' frames, and their keys (docs/page-messages.md). "SS" is the save frame, "US" the
// update frame.
namespace extension::names {

inline constexpr std::string_view kSaveSecretFrame = "saveSecretFrame";
inline constexpr std::string_view kCheckEnteredCredentials = "checkEnteredCredentials";
inline constexpr std::string_view kLoadSaveUpdateFrame = "loadSaveUpdateFrame";
inline constexpr std::string_view kPopulateSavePropmtData = "populateSavePropmtData";  // sic
inline constexpr std::string_view kPopulateUpdateFrame = "populateUpdateFrame";
inline constexpr std::string_view kGetSecretDetailsFromSSFrame = "getSecretDetailsFromSSFrame";
inline constexpr std::string_view kGetSecretDetailsFromUSFrame = "getSecretDetailsFromUSFrame";

inline constexpr std::string_view kKeyNewData = "newData";
inline constexpr std::string_view kKeySavedSecrets = "savedSecrets";
inline constexpr std::string_view kKeyNewSecret = "newSecret";
inline constexpr std::string_view kKeyFrameKey = "key";

// The one value of the setting "save_prompt" that lets prompts be offered.
inline constexpr std::string_view kSavePromptOn = "true";

}  // namespace extension::names
