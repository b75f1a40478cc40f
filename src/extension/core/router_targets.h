/*
 * Bundles references to every subsystem the routers dispatch to, plus the log, so a router takes
 * one argument instead of a long constructor list. The struct owns nothing: each referenced object
 * must outlive any router built from it. Because every member is a reference, a RouterTargets
 * cannot be default-constructed or reassigned. It is filled once, by aggregate initialization in
 * member order.
 */
#pragma once

#include "extension/access/access_control.h"
#include "extension/core/page_loads.h"
#include "extension/core/session_state.h"
#include "extension/details/secret_details.h"
#include "extension/lists/reference_data.h"
#include "extension/lists/secret_listing.h"
#include "extension/lock/session_lock.h"
#include "extension/menu/in_page_menu.h"
#include "extension/operations/favourites_and_audit.h"
#include "extension/operations/never_save_and_files.h"
#include "extension/operations/secret_editing.h"
#include "extension/playback/login_playback.h"
#include "extension/popup/popup_commands.h"
#include "extension/prompts/save_prompts.h"
#include "extension/settings/settings_commands.h"
#include "extension/sharing/sharing.h"
#include "extension/vault/vault_keys.h"
#include "extension/vault/vault_loader.h"
#include "extension/vault/vault_unlock.h"
#include "platform/log.h"

namespace extension {

// The subsystems whose operations page messages reach, as the composition root wires them.
struct RouterTargets {
  SessionState& session;
  PageLoads& page_loads;
  SessionLock& lock;
  VaultUnlock& unlock;
  VaultKeys& keys;
  VaultLoader& loader;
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
  // Can be bound to an UnbuiltOperations, which implements both this interface and LoginPlayback.
  SavePrompts& prompts;
  InPageMenu& menu;
  LoginPlayback& playback;
  platform::Log& log;
};

}  // namespace extension
