#pragma once

#include "store/records.h"
#include "util/json.h"

namespace store {

// The dictionaries in which lists hand secrets to the page scripts and the popup. Keys are the
// scripts' own (docs/page-messages.md), in the order they expect; a text attribute that is
// absent is left out, never sent as null.

// One secret of a list (from Secrets or FolderSecrets): "secretname", "secretid", ...
util::Json secretListEntry(const SecretAttributes& secret);

// One secret that matches a page's domain: "secret_name", "secretId", ...; "secret_urls" is the
// stored JSON text of the URL list, not the list.
util::Json domainEntry(const SecretAttributes& secret);

}  // namespace store
