#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "devserver/faults.h"
#include "devserver/result.h"

namespace devserver {

// The command line of keyrona-devserver; usage() lists it.
struct Options {
  int port = 0;
  std::optional<std::filesystem::path> state_dir;
  std::optional<std::filesystem::path> seed_file;
  std::optional<std::size_t> synthetic;  // the number of secrets to generate
  uint64_t synthetic_seed = 1;
  std::chrono::seconds access_token_lifetime{3600};
  std::optional<std::string> client_id;
  std::optional<std::string> location;
  std::vector<FaultRule> faults;
  bool auto_approve_access = false;
  bool sign_in_form = false;
  bool print_ca_path = false;
  bool help = false;
};

// Parses `args` (without the program name). A Failure's message says what is wrong.
Result<Options> parseOptions(const std::vector<std::string>& args);

std::string usage();

}  // namespace devserver
