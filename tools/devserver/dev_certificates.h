#pragma once

#include <filesystem>

#include "devserver/result.h"

namespace devserver {

// Where the server's TLS material lives inside the state directory.
struct TlsFiles {
  std::filesystem::path ca_cert;      // <state-dir>/ca.pem: what clients trust (KEYRONA_CA_FILE)
  std::filesystem::path server_cert;  // <state-dir>/server.pem
  std::filesystem::path server_key;   // <state-dir>/server-key.pem
};

// Creates, on first use, a development CA and a server certificate for localhost, 127.0.0.1
// and ::1 signed by it, in `state_dir`; later runs reuse them. A server certificate that is
// missing, expiring or not signed by the CA is issued again under the same CA, so clients keep
// trusting the CA file. Private keys are written 0600; concurrent first runs are serialised by a
// lock file.
Result<TlsFiles> ensureDevCertificates(const std::filesystem::path& state_dir);

// $XDG_STATE_HOME/keyrona-devserver, else ~/.local/state/keyrona-devserver, else a directory
// under the temporary directory.
std::filesystem::path defaultStateDir();

}  // namespace devserver
