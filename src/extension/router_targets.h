/*
 * Bundles one reference to each subsystem that page messages can reach, so the composition root
 * can hand them all to a router in a single value.
 */
#pragma once

#include "extension/access_control.h"
#include "extension/favourites_and_audit.h"
#include "extension/in_page_menu.h"
#include "extension/login_playback.h"
#include "extension/never_save_and_files.h"
#include "extension/popup_commands.h"
#include "extension/reference_data.h"
#include "extension/save_prompts.h"
#include "extension/secret_details.h"
#include "extension/secret_editing.h"
#include "extension/secret_listing.h"
#include "extension/session_lock.h"
#include "extension/session_state.h"
#include "extension/settings_commands.h"
#include "extension/sharing.h"
#include "extension/vault_loader.h"
#include "extension/vault_unlock.h"
#include "platform/log.h"

namespace extension {

// The subsystems whose operations page messages reach, as the composition root wires them.
struct RouterTargets {
  // Every member is a reference, so the struct cannot be default-constructed or reassigned, and
  // each referent must outlive it.
  SessionState& session;
  SessionLock& lock;
  VaultUnlock& unlock;
  VaultLoader& loader;
  // This is the popup command handler with handlePopupCommand, from extension/popup_commands.h.
  PopupCommands& popup;
  SettingsCommands& settings;
  SecretListing& listing;
  ReferenceData& reference;
  SecretDetails& details;
  SecretEditing& editing;
  FavouritesAndAudit& favourites;
  AccessControl& access;
  Sharing& sharing;
  NeverSaveAndFiles& never_save;
  SavePrompts& prompts;
  InPageMenu& menu;
  LoginPlayback& playback;
  platform::Log& log;
};

}  // namespace extension
