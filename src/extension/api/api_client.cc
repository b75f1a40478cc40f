/*
 * Sends authenticated requests to the API server. sendAPIRequest first asks the sign-in component
 * for a token. send then builds the HTTP request with the token header, form-encodes the
 * parameters into the body or the query, and hands the raw reply body to the completion. Both
 * callbacks hold a weak pointer to alive_, so a reply that arrives after this client is destroyed
 * is dropped. The base URL is either an override with its trailing slashes trimmed, or is derived
 * from the session's data centre.
 */
#include "extension/api/api_client.h"

#include "extension/api/request_failure.h"
#include "net/form_encoding.h"
#include "net/url.h"

namespace extension {
namespace {

// Form fields of request parameters, in their order. Strings go as they are, other scalars as
// their JSON text, null as an empty value; lists and dictionaries nest as "key[]" and
// "key[name]".
void appendFields(const std::string& key, const util::Json& value,
                  std::vector<net::FormField>& fields) {
  // Nesting example: {"a":{"b":[1,"x"]}} gives the fields a[b][]=1 and a[b][]=x, and a boolean
  // true gives "true".
  if (value.is_object()) {
    for (const auto& [name, element] : value.items()) {
      appendFields(key + "[" + name + "]", element, fields);
    }
  } else if (value.is_array()) {
    for (const auto& element : value) {
      appendFields(key + "[]", element, fields);
    }
  } else if (value.is_string()) {
    fields.push_back({key, value.get<std::string>()});
  } else if (value.is_null()) {
    fields.push_back({key, ""});
  } else {
    fields.push_back({key, value.dump()});
  }
}

std::vector<net::FormField> formFields(const util::Json& parameters) {
  std::vector<net::FormField> fields;
  // Parameters that are not a dictionary give no fields at all.
  if (parameters.is_object()) {
    for (const auto& [name, value] : parameters.items()) {
      appendFields(name, value, fields);
    }
  }
  return fields;
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& dataCentreSuffixes() {
  // Built once, on first use.
  static const std::map<std::string, std::string, std::less<>> suffixes = {
      {"us", "com"}, {"eu", "eu"}, {"in", "in"}, {"au", "com.au"}, {"cn", "com.cn"}};
  return suffixes;
}

ApiClient::ApiClient(Services services, std::optional<std::string> base_url_override)
    : services_(services), base_url_override_(std::move(base_url_override)) {
  if (base_url_override_) {
    while (!base_url_override_->empty() && base_url_override_->back() == '/') {
      base_url_override_->pop_back();
    }
  }
}

ApiClient::~ApiClient() = default;

std::string ApiClient::apiBaseURL() const {
  if (base_url_override_) {
    return *base_url_override_;
  }
  return serviceOrigin(services_.session.currentDataCentre());
}

std::string ApiClient::serviceOrigin(const std::optional<std::string>& data_centre) {
  const auto& suffixes = dataCentreSuffixes();
  // No data centre means "us", and a location missing from the table falls back to "com". So "au"
  // gives the host prefix plus "com.au", and "xx" gives the prefix plus "com".
  const auto found = suffixes.find(data_centre.value_or("us"));
  const std::string suffix = found == suffixes.end() ? "com" : found->second;
  return "https://" + std::string(kApiHostPrefix) + suffix;
}

bool ApiClient::isNetworkReachable() const {
  return services_.reachability.isReachable();
}

void ApiClient::sendAPIRequest(std::string_view method, std::string url, const Payload& parameters,
                               Completion completion) {
  // method becomes an owned string because the token may arrive after the caller's string_view is
  // gone.
  services_.auth.getOAuth2Token(
      [this, alive = std::weak_ptr<bool>(alive_), method = std::string(method),
       url = std::move(url), parameters, completion = std::move(completion)](
          std::optional<std::string> token, std::optional<std::string> error) {
        if (!alive.lock()) {
          return;
        }
        if (token) {
          send(*token, method, url, parameters, completion);
          return;
        }
        // Nothing is sent; the caller's failure path still runs, so that no page waits for
        // an answer that cannot come.
        services_.log.line(
            "Error getting token : " + error.value_or("the sign-in component gave no token") +
            " (" + requestName(method, url) + ")");
        completion(std::nullopt);
      });
}

void ApiClient::send(const std::string& token, const std::string& method, std::string url,
                     const Payload& parameters, Completion completion) {
  net::HttpRequest request;
  request.headers = {{"Authorization", std::string(kTokenScheme) + token},
                     {"User-Agent", std::string(kUserAgent)}};
  // With no parameters, a POST or PUT has neither a body nor a Content-Type header.
  if (method == "POST" || method == "PUT") {
    request.method = method;
    if (parameters) {
      request.headers.push_back({"Content-Type", std::string(net::kFormContentType)});
      request.body = net::formEncode(formFields(*parameters));
    }
  } else {
    request.method = "GET";
    if (parameters) {
      url = net::appendQuery(std::move(url), net::formEncode(formFields(*parameters)));
    }
  }
  // The name used in log lines is taken after the query is appended, so it reflects the final URL.
  const std::string name = requestName(request.method, url);
  request.url = std::move(url);
  services_.http.send(
      std::move(request), [this, alive = std::weak_ptr<bool>(alive_), token, name,
                           completion = std::move(completion)](net::HttpResponse response) {
        if (!alive.lock()) {
          return;
        }
        // A transport failure with no HTTP reply is logged, and the completion gets nothing.
        if (!response.completed) {
          services_.log.line(name + " failed: no reply (" + response.error + ")");
          completion(std::nullopt);
          return;
        }
        if (response.status == 401) {
          // Not sent again: the next request takes a refreshed token.
          services_.auth.accessTokenRefused(token);
          services_.log.line(name +
                             ": the server refused the access token (HTTP 401); the next "
                             "request refreshes it first");
        }
        // Any completed reply, a 401 or a 500 included, hands its body on; the caller's envelope
        // parsing decides what it means.
        completion(std::move(response.body));
      });
}

}  // namespace extension
