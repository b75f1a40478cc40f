#pragma once

#include <string_view>

// The vocabulary of automatic logins: the message that runs a playback step, the keys of the
// login requests, of the playback payload and of the tabs' records, and the log lines
// (docs/playback.md). Keys shared with the router are in core/page_message_names.h.
namespace extension::names {

inline constexpr std::string_view kPlayback = "playback";

// Keys of a login request ("autologin", "newTabAutologin"); "secretid" is all lower case here.
inline constexpr std::string_view kKeyLoginSecretId = "secretid";
inline constexpr std::string_view kKeyActionName = "actionName";

// Keys of a recordings answer, and of the playback payload built from it.
inline constexpr std::string_view kKeyDefault = "default";
inline constexpr std::string_view kKeySteps = "steps";
inline constexpr std::string_view kKeyCountdown = "countdown";

// Keys and values of a tab's record.
inline constexpr std::string_view kKeyType = "type";
inline constexpr std::string_view kKeyRecording = "recording";
inline constexpr std::string_view kKeyReloading = "reloading";
inline constexpr std::string_view kTypePlayback = "playback";
inline constexpr std::string_view kTypeLogin = "login";

// What "submit" holds for a fill that must not submit the form.
inline constexpr std::string_view kSubmitFalse = "false";
inline constexpr std::string_view kSubmitTrue = "true";

// Log lines.
inline constexpr std::string_view kLogUnwrapError = "Error unwrapping playbackl data";  // sic
inline constexpr std::string_view kLogReloading = "Reloading !!!!!";
inline constexpr std::string_view kLogPlaybackDeleted = "playback deleted";

}  // namespace extension::names
