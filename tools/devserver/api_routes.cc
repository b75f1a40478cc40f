/*
 * Routes the vault API using a constant table. Each entry maps a method, a path and, for
 * /api/json/ paths, an OPERATION_NAME to a handler that reads request parameters and calls Vault.
 * match() takes the first entry that fits and wraps it in a Route. That Route's handler first
 * checks the access token with Accounts, then builds a Call and runs the entry's handler. Replies
 * are envelopes in the form the entry names; operation-style entries keep status 200 on failure
 * and report the error only in the body. Opening the vault streams its reply in chunks instead of
 * building one JSON string.
 */
#include "devserver/api_routes.h"

#include <array>
#include <charconv>

#include "devserver/envelope.h"
#include "devserver/json_writer.h"
#include "devserver/protocol.h"
#include "devserver/secret_json.h"

namespace devserver {
namespace {

namespace wire = protocol;

constexpr int kOk = 200;
constexpr int kBadRequest = 400;
constexpr int kUnauthorized = 401;
constexpr int kServerError = 500;

// An exact path must match in full. A withId path is a prefix, and whatever follows it becomes
// Call::id.
enum class PathKind { exact, withId };

struct Endpoint;

// One request to one endpoint: the handlers' view of it.
struct Call {
  Vault& vault;
  const Request& request;
  std::string_view id;  // the identifier after the path prefix
  const Endpoint& endpoint;

  Reply success(util::Json details) const;
  Reply failure(int status, std::string_view message) const;
  Reply answer(const Result<util::Json>& result) const;
  std::optional<std::string> param(std::string_view name) const { return request.param(name); }
  // INPUT_DATA as a JSON object; an absent or empty INPUT_DATA is {} when `empty_ok`.
  Result<util::Json> inputData(bool empty_ok) const;
  Result<Page> page() const;
};

using Handler = Reply (*)(const Call&);

struct Endpoint {
  std::string_view name;
  std::string_view method;
  std::string_view path;
  PathKind kind;
  std::string_view operation;  // the OPERATION_NAME that selects it, for /api/json/ paths
  EnvelopeForm form;
  Handler handler;
};

// Accepts only a whole base-10 integer that fits in int64_t. "12" gives 12, while "", "12a", "
// 12", "+5" and out-of-range values give nullopt.
std::optional<int64_t> parseInteger(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

Reply Call::success(util::Json details) const {
  return jsonReply(kOk, successEnvelope(endpoint.name, endpoint.form, std::move(details)));
}

Reply Call::failure(int status, std::string_view message) const {
  return jsonReply(status, failureEnvelope(endpoint.name, endpoint.form, message));
}

// For example, a Failure{400, ...} from the vault goes out as 400 on a resource path, but as 200
// with the message in the envelope on a path chosen by OPERATION_NAME.
Reply Call::answer(const Result<util::Json>& result) const {
  if (result.ok()) {
    return success(result.value());
  }
  // Operation-style paths report failures in the body only; resource paths use the status too.
  const int status = endpoint.operation.empty() ? result.error().http_status : kOk;
  return failure(status, result.error().message);
}

Result<util::Json> Call::inputData(bool empty_ok) const {
  const auto text = param(wire::kInputData);
  if (!text || text->empty()) {
    if (empty_ok) {
      return util::Json::object();
    }
    return Failure{kBadRequest, "INPUT_DATA is required"};
  }
  // Text that parses but is not an object, such as "[]", is refused just like text that does not
  // parse.
  auto json = util::parseJson(*text);
  if (!json || !json->is_object()) {
    return Failure{kBadRequest, "INPUT_DATA must be a JSON object"};
  }
  return std::move(*json);
}

// A field missing from the query keeps Page's default. pageNum must be 0 or more; rowPerPage must
// be -1 or at least 1, so 0 and -2 are refused.
Result<Page> Call::page() const {
  Page page;
  if (auto number = param("pageNum")) {
    auto parsed = parseInteger(*number);
    if (!parsed || *parsed < 0) {
      return Failure{kBadRequest, "Invalid pageNum"};
    }
    page.number = *parsed;
  }
  if (auto rows = param("rowPerPage")) {
    auto parsed = parseInteger(*rows);
    if (!parsed || *parsed == 0 || *parsed < -1) {
      return Failure{kBadRequest, "Invalid rowPerPage"};
    }
    page.rows = *parsed;
  }
  return page;
}

// Streams the vault load: the small sections first, then the secrets some 64 KiB at a time, so a
// vault of 100,000 secrets never exists as one string.
class OpenVaultStream final : public BodyStream {
 public:
  OpenVaultStream(VaultLoad load, std::string head)
      : load_(std::move(load)), head_(std::move(head)) {}

  // Each call appends about 64 KiB to `out`. Size is checked before each entry, so a chunk can run
  // past kChunk by one entry. The first call also writes the envelope head and the small sections.
  // The call that writes the last secret closes the array, the object and the envelope; with no
  // secrets, the first call writes the whole body. The method returns false only on the call after
  // that.
  bool next(std::string& out) override {
    constexpr std::size_t kChunk = 64 * 1024;
    if (done_) {
      return false;
    }
    if (!started_) {
      started_ = true;
      out += head_;
      out += "{\"USERCONFIG\":";
      out += util::dumpCompact(load_.user_config);
      out += ",\"SECRETTYPECOLUMNS\":";
      out += util::dumpCompact(load_.secret_types);
      out += ",\"NEVER_SAVE_URL\":";
      out += util::dumpCompact(load_.never_save_urls);
      out += ",\"SECRETS\":[";
    }
    while (next_ < load_.secrets.size() && out.size() < kChunk) {
      // Entries are separated by commas across chunk boundaries too, because next_ carries over
      // from one call to the next.
      if (next_ > 0) {
        out += ',';
      }
      JsonWriter writer(out);
      writeVaultEntry(writer, *load_.secrets[next_], load_.me);
      load_.secrets[next_].reset();  // a written secret need not be kept alive by this reply
      ++next_;
    }
    if (next_ == load_.secrets.size()) {
      out += "]}";
      out += kEnvelopeTail;
      done_ = true;
    }
    return true;
  }

 private:
  VaultLoad load_;
  std::string head_;
  std::size_t next_ = 0;
  bool started_ = false;
  bool done_ = false;
};

Reply getLogin(const Call& call) {
  return call.success(call.vault.loginAccount());
}

Reply orgKey(const Call& call) {
  return call.success(call.vault.orgKeys());
}

Reply isValidAuthPass(const Call& call) {
  const auto value = call.param(wire::kAuthPass);
  if (!value) {
    // A missing authPass is a failure envelope sent with status 200.
    return call.failure(kOk, "authPass is required");
  }
  return call.success(call.vault.isValidAuthPass(*value));
}

Reply openVault(const Call& call) {
  // limit defaults to -1. Values of -1 and up are accepted, while non-numbers and values below -1
  // are refused in the body with 200.
  int64_t limit = -1;
  if (auto text = call.param("limit")) {
    auto parsed = parseInteger(*text);
    if (!parsed || *parsed < -1) {
      return call.failure(kOk, "Invalid limit");
    }
    limit = *parsed;
  }
  auto load = call.vault.openVault(call.param(wire::kAuthPass), limit);
  if (!load.ok()) {
    // A load failure goes through answer(), so its status follows the operation-style rule. On
    // success the reply carries only the stream, which starts with the success envelope head.
    return call.answer(load.error());
  }
  Reply reply;
  reply.stream = std::make_shared<OpenVaultStream>(
      std::move(load.value()), successEnvelopeHead(call.endpoint.name, call.endpoint.form));
  return reply;
}

Reply chambers(const Call& call) {
  auto page = call.page();
  if (!page.ok()) {
    return call.answer(page.error());
  }
  return call.success(call.vault.chambers(page.value()));
}

Reply passwordPolicies(const Call& call) {
  return call.success(call.vault.passwordPolicies());
}

Reply folderSecrets(const Call& call) {
  const auto folder = call.param(wire::kChamberId);
  if (!folder) {
    return call.failure(kBadRequest, "chamberId is required");
  }
  auto page = call.page();
  if (!page.ok()) {
    return call.answer(page.error());
  }
  // Only the exact text "false" sorts descending; any other value, or none, sorts ascending.
  const bool ascending = call.param("isAsc").value_or("true") != "false";
  return call.answer(call.vault.folderSecrets(*folder, ascending, page.value()));
}

Reply secretDetails(const Call& call) {
  const auto id = call.param(wire::kSecretAutoId);
  if (!id) {
    return call.failure(kOk, "SECRET_AUTO_ID is required");
  }
  return call.answer(call.vault.secretDetails(*id));
}

Reply recording(const Call& call) {
  return call.answer(call.vault.recordings(call.param(wire::kUrlParam).value_or("")));
}

Reply addSecret(const Call& call) {
  auto input = call.inputData(false);
  if (!input.ok()) {
    return call.answer(input.error());
  }
  return call.answer(call.vault.addSecret(input.value()));
}

Reply editSecret(const Call& call) {
  auto input = call.inputData(false);
  if (!input.ok()) {
    return call.answer(input.error());
  }
  return call.answer(call.vault.editSecret(call.id, input.value()));
}

Reply deleteSecrets(const Call& call) {
  const auto ids = call.param(wire::kSecretIdParam);
  if (!ids) {
    return call.failure(kOk, "secretId is required");
  }
  return call.answer(call.vault.deleteSecrets(*ids));
}

Reply favourites(const Call& call) {
  auto input = call.inputData(false);
  if (!input.ok()) {
    return call.answer(input.error());
  }
  return call.answer(call.vault.changeFavourites(input.value()));
}

Reply audit(const Call& call) {
  auto input = call.inputData(false);
  if (!input.ok()) {
    return call.answer(input.error());
  }
  return call.answer(call.vault.audit(input.value()));
}

Reply checkOut(const Call& call) {
  return call.answer(call.vault.checkOut(call.id));
}
Reply checkIn(const Call& call) {
  return call.answer(call.vault.checkIn(call.id));
}
Reply requestDetails(const Call& call) {
  return call.answer(call.vault.requestDetails(call.id));
}
Reply cancelRequest(const Call& call) {
  return call.answer(call.vault.cancelRequest(call.id));
}

Reply requestAccess(const Call& call) {
  // Unlike the other handlers that take input, this one accepts a missing or empty INPUT_DATA as
  // {}.
  auto input = call.inputData(true);
  if (!input.ok()) {
    return call.answer(input.error());
  }
  return call.answer(call.vault.requestAccess(call.id, input.value()));
}

Reply readUserShares(const Call& call) {
  return call.answer(call.vault.shares(call.id, Vault::ShareKind::users));
}
Reply readGroupShares(const Call& call) {
  return call.answer(call.vault.shares(call.id, Vault::ShareKind::groups));
}
Reply changeUserShares(const Call& call) {
  // The raw INPUT_DATA text goes to the vault unparsed, or as empty text when absent.
  return call.answer(call.vault.changeShares(call.id, Vault::ShareKind::users,
                                             call.param(wire::kInputData).value_or("")));
}
Reply changeGroupShares(const Call& call) {
  return call.answer(call.vault.changeShares(call.id, Vault::ShareKind::groups,
                                             call.param(wire::kInputData).value_or("")));
}

Reply neverSaveUrl(const Call& call) {
  // The whole form goes to the vault, which picks out its own fields.
  return call.answer(call.vault.addNeverSaveUrl(call.request.form));
}
Reply deleteNeverSaveUrl(const Call& call) {
  return call.answer(call.vault.deleteNeverSaveUrl(call.request.form));
}

Reply secretFiles(const Call& call) {
  const auto secret = call.param(wire::kSecretIdParam);
  const auto file = call.param(wire::kFileIdParam);
  if (!secret || !file) {
    return call.failure(kOk, "secretId and fileId are required");
  }
  return call.answer(call.vault.secretFile(*secret, *file));
}

using enum PathKind;
using enum EnvelopeForm;

// Operation-style paths answer with the lower-case envelope, resource paths with the
// capitalised one (the list form where Details is a list), so clients meet every form.
constexpr Endpoint kEndpoints[] = {
    {wire::kGetLogin, "GET", wire::kLoginPath, exact, wire::kGetLogin, lower, getLogin},
    {wire::kOpenVault, "GET", wire::kLoginPath, exact, wire::kOpenVault, lower, openVault},
    {wire::kIsValidAuthPass, "POST", wire::kLoginPath, exact, wire::kIsValidAuthPass, lower,
     isValidAuthPass},
    {"orgkey", "GET", wire::kOrgKeyPath, exact, "", capitalised, orgKey},
    {"chambers", "GET", wire::kChambersPath, exact, "", list, chambers},
    {wire::kGetPasswordPolicies, "GET", wire::kSecretsOperationPath, exact,
     wire::kGetPasswordPolicies, lower, passwordPolicies},
    {wire::kGetSecretDetails, "POST", wire::kSecretsOperationPath, exact, wire::kGetSecretDetails,
     lower, secretDetails},
    {wire::kDeleteSecrets, "POST", wire::kSecretsOperationPath, exact, wire::kDeleteSecrets, lower,
     deleteSecrets},
    {wire::kFavorites, "POST", wire::kSecretsOperationPath, exact, wire::kFavorites, lower,
     favourites},
    {wire::kGetSecretFiles, "POST", wire::kSecretsOperationPath, exact, wire::kGetSecretFiles,
     lower, secretFiles},
    {wire::kGetRecording, "GET", wire::kQuickAddPath, exact, wire::kGetRecording, lower, recording},
    {wire::kAudit, "POST", wire::kAuditPath, exact, wire::kAudit, lower, audit},
    {wire::kNeverSaveUrl, "POST", wire::kOthersPath, exact, wire::kNeverSaveUrl, lower,
     neverSaveUrl},
    {wire::kDeleteNeverSaveUrl, "POST", wire::kOthersPath, exact, wire::kDeleteNeverSaveUrl, lower,
     deleteNeverSaveUrl},
    {"folder_secrets", "GET", wire::kSecretsPath, exact, "", list, folderSecrets},
    {"add_secret", "POST", wire::kSecretsPath, exact, "", capitalised, addSecret},
    {"edit_secret", "PUT", wire::kSecretPrefix, withId, "", capitalised, editSecret},
    {"checkout", "PUT", wire::kCheckoutPrefix, withId, "", capitalised, checkOut},
    {"checkin", "PUT", wire::kCheckinPrefix, withId, "", capitalised, checkIn},
    {"request_access", "PUT", wire::kRequestAccessPrefix, withId, "", capitalised, requestAccess},
    {"request_details", "GET", wire::kRequestPrefix, withId, "", capitalised, requestDetails},
    {"cancel_request", "PUT", wire::kCancelPrefix, withId, "", capitalised, cancelRequest},
    {"share_users_read", "GET", wire::kShareUserPrefix, withId, "", capitalised, readUserShares},
    {"share_users_change", "PUT", wire::kShareUserPrefix, withId, "", capitalised,
     changeUserShares},
    {"share_groups_read", "GET", wire::kShareGroupPrefix, withId, "", capitalised, readGroupShares},
    {"share_groups_change", "PUT", wire::kShareGroupPrefix, withId, "", capitalised,
     changeGroupShares},
};

}  // namespace

// The first entry whose method, path and operation all fit wins. A withId entry therefore takes
// every request its prefix matches, ahead of any later entry with the same method.
std::optional<Route> ApiRoutes::match(const Request& request) const {
  for (const Endpoint& endpoint : kEndpoints) {
    if (endpoint.method != request.method) {
      continue;
    }
    std::string_view id;
    if (endpoint.kind == PathKind::exact) {
      if (request.path != endpoint.path) {
        continue;
      }
    } else {
      if (!std::string_view(request.path).starts_with(endpoint.path)) {
        continue;
      }
      // With a prefix of "/p/" and a path of "/p/77", id is "77". The id may be empty and is not
      // checked further here.
      id = std::string_view(request.path).substr(endpoint.path.size());
    }
    // An absent OPERATION_NAME never equals a non-empty operation, so such entries are skipped.
    if (!endpoint.operation.empty() && request.param(wire::kOperationName) != endpoint.operation) {
      continue;
    }
    Route route;
    route.name = std::string(endpoint.name);
    // The closure holds references to the request and to the static table entry, and id points
    // into request.path, so the request must outlive the Route. The token is checked before any
    // handler runs, so an unauthorized call never reaches the vault and gets 401 even on
    // operation-style paths.
    route.handle = [this, &request, &endpoint, id]() -> Reply {
      const Call call{vault_, request, id, endpoint};
      const std::string_view header = request.authorization;
      if (!header.starts_with(wire::kTokenScheme) ||
          !accounts_.isValidAccessToken(header.substr(wire::kTokenScheme.size()))) {
        return call.failure(kUnauthorized, "Invalid or expired OAuth token");
      }
      return endpoint.handler(call);
    };
    // An injected serverError gives a 500 failure envelope; every other injected kind gives a
    // failure envelope with status 200.
    route.fail = [&endpoint](InjectedFailure failure) {
      const bool server_error = failure == InjectedFailure::serverError;
      return jsonReply(server_error ? kServerError : kOk,
                       failureEnvelope(endpoint.name, endpoint.form,
                                       server_error ? "Internal server error"
                                                    : "The request could not be completed"));
    };
    return route;
  }
  return std::nullopt;
}

}  // namespace devserver
