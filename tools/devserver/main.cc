#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "devserver/accounts.h"
#include "devserver/dev_certificates.h"
#include "devserver/dev_server.h"
#include "devserver/faults.h"
#include "devserver/options.h"
#include "devserver/request_log.h"
#include "devserver/seed_data.h"
#include "devserver/synthetic_vault.h"
#include "devserver/vault.h"
#include "keyrona_version.h"

namespace {

int fail(const std::string& message, int code = 1) {
  devserver::writeStderrLine("devserver: " + message);
  return code;
}

std::filesystem::path programPath(const char* argv0) {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path(argv0) : self;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace devserver;
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "keyrona-devserver " << kKeyronaVersion << std::endl;
    return 0;
  }
  auto parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.ok()) {
    std::cerr << "devserver: " << parsed.error().message << "\n" << usage();
    return 2;
  }
  const Options& options = parsed.value();
  if (options.help) {
    std::cout << usage();
    return 0;
  }

  // SIGINT and SIGTERM are taken by sigwait below; blocking them before any thread starts
  // makes every worker thread inherit the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  const auto state_dir = options.state_dir.value_or(defaultStateDir());
  auto tls = ensureDevCertificates(state_dir);
  if (!tls.ok()) {
    return fail(tls.error().message);
  }
  if (options.print_ca_path) {
    std::cout << tls.value().ca_cert.string() << std::endl;
    return 0;
  }

  const auto seed_file = options.seed_file.value_or(defaultSeedPath(programPath(argv[0])));
  auto seed = loadSeedFile(seed_file);
  if (!seed.ok()) {
    return fail(seed.error().message);
  }
  VaultData data = std::move(seed.value());
  if (options.location) {
    data.user.location = *options.location;
  }
  if (options.synthetic) {
    data = syntheticVault(std::move(data), *options.synthetic, options.synthetic_seed);
  }
  const UserProfile user = data.user;
  const std::size_t secret_count = data.secrets.size();

  SteadyClock clock;
  Vault vault(std::move(data),
              options.auto_approve_access ? Vault::AutoApprove::yes : Vault::AutoApprove::no);
  Accounts accounts(clock, user,
                    {options.access_token_lifetime, options.client_id, options.sign_in_form});
  FaultTable faults;
  for (const auto& rule : options.faults) {
    faults.add(rule);
  }
  RequestLog log(writeStderrLine);
  DevServer server({vault, accounts, faults, log}, tls.value());
  if (!server.valid()) {
    return fail("cannot load the certificate in " + state_dir.string());
  }
  if (const auto bound = server.bind(options.port); !bound) {
    return fail(bound.error().message);
  }

  std::cout << server.baseUrl() << std::endl;
  writeStderrLine("devserver: CA certificate " + tls.value().ca_cert.string());
  writeStderrLine("devserver: user " + user.email + ", " + std::to_string(secret_count) +
                  " secrets from " + seed_file.string() +
                  (options.synthetic ? " (synthetic)" : ""));

  std::thread listener([&server] {
    if (!server.run()) {
      writeStderrLine("devserver: the listener stopped");
    }
    // Wakes the sigwait below when the listener ends by itself.
    kill(getpid(), SIGTERM);
  });
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  server.stop();
  listener.join();
  return 0;
}
