#pragma once

#include <memory>
#include <optional>
#include <string>

#include "devserver/accounts.h"
#include "devserver/dev_certificates.h"
#include "devserver/faults.h"
#include "devserver/request_log.h"
#include "devserver/result.h"
#include "devserver/vault.h"

namespace devserver {

// The HTTPS listener on 127.0.0.1: routes each request to the accounts server, the password API
// or the admin controls, applies the fault switches, and logs one line per request. Requests
// are served on a pool of worker threads; run() blocks the calling thread until stop().
class DevServer {
 public:
  struct Services {
    Vault& vault;
    Accounts& accounts;
    FaultTable& faults;
    RequestLog& log;
  };

  DevServer(Services services, const TlsFiles& tls);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // False when the certificate or its key could not be loaded.
  bool valid() const;
  // Binds 127.0.0.1:`port`, 0 meaning any free port; the bound port, or why it cannot listen.
  Result<int> bind(int port);
  // Serves until stop() is called from another thread. False when listening failed.
  bool run();
  void stop();
  // "https://127.0.0.1:<port>", once bound.
  std::string baseUrl() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
