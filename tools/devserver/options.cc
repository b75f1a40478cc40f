#include "devserver/options.h"

#include <charconv>

namespace devserver {
namespace {

std::optional<uint64_t> unsignedNumber(const std::string& text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string usage() {
  return R"(usage: keyrona-devserver [options]

Serves the Keyrona password API and accounts (OAuth) server over HTTPS on 127.0.0.1.
The first line on stdout is the base URL; one line per request goes to stderr.

  --port N                     port to listen on; 0 (the default) picks a free one
  --state-dir DIR              where the development CA and certificate live
                               (default $XDG_STATE_HOME/keyrona-devserver)
  --print-ca-path              create the CA if needed, print its path and exit
  --seed-file FILE             the demo vault (default: the seed file beside the program,
                               then ../share/keyrona/ from the program's folder)
  --synthetic N                replace the seed's secrets with N generated ones
  --seed S                     the generator's seed (default 1)
  --access-token-lifetime SEC  lifetime of access tokens in seconds (default 3600)
  --client-id ID               accept only this OAuth client (default: any)
  --location LOC               the user's data centre sent with tokens (default: the seed's)
  --auto-approve-access        approve access requests as soon as they are made
  --sign-in-form               show browsers a sign-in form (user, Approve) instead of
                               approving at once; other clients are still approved at once
  --fault ENDPOINT=KIND[:MS][/TIMES]
                               switch a fault on (repeatable); KIND is http500,
                               http500-empty, failure, not-json, deep, truncate, drop or
                               delay:MS
  --help                       show this text
)";
}

Result<Options> parseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        return std::nullopt;
      }
      return args[++i];
    };
    auto missing = [&] { return Failure{2, arg + " needs a value"}; };
    auto invalid = [&](const std::string& text) {
      return Failure{2, "invalid " + arg + " " + text};
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--print-ca-path") {
      options.print_ca_path = true;
    } else if (arg == "--auto-approve-access") {
      options.auto_approve_access = true;
    } else if (arg == "--sign-in-form") {
      options.sign_in_form = true;
    } else if (arg == "--port" || arg == "--synthetic" || arg == "--seed" ||
               arg == "--access-token-lifetime") {
      const auto text = value();
      if (!text) {
        return missing();
      }
      const auto number = unsignedNumber(*text);
      if (!number) {
        return invalid(*text);
      }
      if (arg == "--port") {
        if (*number > 65535) {
          return invalid(*text);
        }
        options.port = static_cast<int>(*number);
      } else if (arg == "--synthetic") {
        options.synthetic = static_cast<std::size_t>(*number);
      } else if (arg == "--seed") {
        options.synthetic_seed = *number;
      } else {
        options.access_token_lifetime = std::chrono::seconds(*number);
      }
    } else if (arg == "--state-dir" || arg == "--seed-file" || arg == "--client-id" ||
               arg == "--location" || arg == "--fault") {
      const auto text = value();
      if (!text || text->empty()) {
        return missing();
      }
      if (arg == "--state-dir") {
        options.state_dir = *text;
      } else if (arg == "--seed-file") {
        options.seed_file = *text;
      } else if (arg == "--client-id") {
        options.client_id = *text;
      } else if (arg == "--location") {
        options.location = *text;
      } else {
        auto rule = parseFaultRule(*text);
        if (!rule) {
          return invalid(*text);
        }
        options.faults.push_back(std::move(*rule));
      }
    } else {
      return Failure{2, "unknown option " + arg};
    }
  }
  return options;
}

}  // namespace devserver
