#include "net/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "net/url.h"
#include "util/secure_wipe.h"

namespace net {
namespace {

// Debian's bundle, used when libcurl was built without a default path.
constexpr const char* kFallbackSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr int kIdlePollMs = 1000;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
// Header lines carry access tokens: their copies are zeroed before curl frees them.
struct SlistDeleter {
  void operator()(curl_slist* list) const {
    for (curl_slist* node = list; node != nullptr; node = node->next) {
      explicit_bzero(node->data, std::strlen(node->data));
    }
    curl_slist_free_all(list);
  }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool hasHeader(const std::vector<HttpHeader>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [name](const HttpHeader& h) { return equalsIgnoringCase(h.name, name); });
}

// A request's address (a query may hold a passphrase value), its header values (the access
// token) and its body (a refresh token) are zeroed once curl has its own copies.
void wipeRequest(HttpRequest& request) {
  util::wipe(request.url);
  for (auto& header : request.headers) {
    util::wipe(header.value);
  }
  util::wipe(request.body);
}

bool isSafeHeaderText(std::string_view text) {
  return text.find_first_of("\r\n") == std::string_view::npos && text.find('\0') == text.npos;
}

std::optional<std::string> readFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Why `url` may not be requested; nothing when it may.
std::optional<std::string> refusalOf(const std::string& url) {
  const auto parts = parseUrl(url);
  if (!parts) {
    return "not a valid URL";
  }
  if (parts->scheme == "https") {
    return std::nullopt;
  }
  if (parts->scheme == "http") {
    if (isLoopbackHost(parts->host)) {
      return std::nullopt;
    }
    return "plain http is only allowed to a loopback address";
  }
  return "unsupported URL scheme";
}

}  // namespace

class CurlHttpClient::Impl {
 public:
  Impl(platform::TaskPoster& poster, platform::Log& log, Options options)
      : poster_(poster), log_(log), options_(std::move(options)) {
    initialiseCurlOnce();
    loadCaBundle();
    multi_.reset(curl_multi_init());
    worker_ = std::thread([this] { run(); });
  }

  ~Impl() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_.get());
    worker_.join();
  }

  void send(HttpRequest request, Completion completion) {
    if (auto refusal = refusalOf(request.url)) {
      fail(std::move(completion), "request refused: " + *refusal);
      return;
    }
    for (const auto& header : request.headers) {
      if (!isSafeHeaderText(header.name) || !isSafeHeaderText(header.value) ||
          header.name.empty()) {
        fail(std::move(completion), "request refused: a header holds a line break");
        return;
      }
    }
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({std::move(request), std::move(completion)});
    }
    curl_multi_wakeup(multi_.get());
  }

 private:
  struct Queued {
    HttpRequest request;
    Completion completion;
  };

  // One request in flight. Lives on the worker thread only; curl's callbacks reach it through
  // their user-data pointer, so its address must not change.
  struct Transfer {
    ~Transfer() { util::wipe(request_body); }

    EasyHandle easy;
    HeaderList header_list;
    std::string request_body;
    HttpResponse response;
    Completion completion;
    std::array<char, CURL_ERROR_SIZE> error_buffer{};
    std::size_t max_body = 0;
    bool too_large = false;
  };

  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->response.body.size() + bytes > transfer->max_body) {
      transfer->too_large = true;
      return 0;  // makes curl stop the transfer
    }
    transfer->response.body.append(data, bytes);
    return bytes;
  }

  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
      transfer->response.headers.clear();  // an interim reply (100 Continue) came first
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      transfer->response.headers.push_back(
          {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
    return bytes;
  }

  void loadCaBundle() {
    if (!options_.extra_ca_file) {
      return;  // curl's own default store
    }
    std::string error;
    auto extra = readFile(*options_.extra_ca_file, error);
    if (!extra) {
      log_.line("Cannot read the CA file " + *options_.extra_ca_file + ": " + error);
      return;
    }
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    const std::string system_path =
        info != nullptr && info->cainfo != nullptr ? info->cainfo : kFallbackSystemBundle;
    auto system = readFile(system_path, error);
    if (!system) {
      log_.line("Cannot read the system CA bundle " + system_path + ": " + error);
    }
    ca_bundle_ = system.value_or("");
    ca_bundle_ += "\n";
    ca_bundle_ += *extra;
  }

  void fail(Completion completion, std::string error) {
    HttpResponse response;
    response.error = std::move(error);
    poster_.post([completion = std::move(completion), response = std::move(response)] {
      completion(response);
    });
  }

  void run() {
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;
    for (;;) {
      std::vector<Queued> incoming;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) {
          break;
        }
        incoming.swap(queue_);
      }
      for (auto& queued : incoming) {
        auto transfer = start(std::move(queued));
        if (transfer) {
          CURL* easy = transfer->easy.get();
          transfers.emplace(easy, std::move(transfer));
        }
      }
      int running = 0;
      curl_multi_perform(multi_.get(), &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg != CURLMSG_DONE) {
          continue;
        }
        const auto found = transfers.find(message->easy_handle);
        if (found == transfers.end()) {
          continue;
        }
        const CURLcode result = message->data.result;
        curl_multi_remove_handle(multi_.get(), found->first);
        finish(*found->second, result);
        transfers.erase(found);
      }
      curl_multi_poll(multi_.get(), nullptr, 0, kIdlePollMs, nullptr);
    }
    for (auto& [easy, transfer] : transfers) {
      curl_multi_remove_handle(multi_.get(), easy);
    }
  }

  std::unique_ptr<Transfer> start(Queued queued) {
    auto transfer = std::make_unique<Transfer>();
    transfer->completion = std::move(queued.completion);
    transfer->max_body = options_.max_body_bytes;
    transfer->easy.reset(curl_easy_init());
    const HttpRequest& request = queued.request;
    struct WipedOnReturn {
      HttpRequest& request;
      ~WipedOnReturn() { wipeRequest(request); }
    } const wiped_on_return{queued.request};
    CURL* easy = transfer->easy.get();
    if (easy == nullptr) {
      fail(std::move(transfer->completion), "cannot create a transfer");
      return nullptr;
    }

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_bundle_.empty()) {
      curl_blob blob{ca_bundle_.data(), ca_bundle_.size(), CURL_BLOB_NOCOPY};
      curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (const auto parts = parseUrl(request.url); parts && isLoopbackHost(parts->host)) {
      curl_easy_setopt(easy, CURLOPT_PROXY, "");  // never send loopback traffic to a proxy
    }
    const auto timeout = request.timeout.value_or(options_.timeout);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(timeout, options_.connect_timeout).count()));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(options_.stall_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error_buffer.data());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());

    curl_slist* list = nullptr;
    auto add = [&list](std::string line) {
      curl_slist* grown = curl_slist_append(list, line.c_str());
      if (grown != nullptr) {
        list = grown;
      }
      util::wipe(line);
    };
    for (const auto& header : request.headers) {
      add(header.name + ": " + header.value);
    }
    // A header with nothing after the colon removes curl's own.
    if (!hasHeader(request.headers, "Accept")) {
      add("Accept:");
    }
    if (!hasHeader(request.headers, "Expect")) {
      add("Expect:");
    }
    if (!hasHeader(request.headers, "Content-Type")) {
      add("Content-Type:");
    }
    transfer->header_list.reset(list);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    if (request.body) {
      transfer->request_body = *request.body;
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(transfer->request_body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->request_body.data());
      if (request.method != "POST") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      }
    } else if (request.method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "POST" || request.method == "PUT") {
      // An empty body says so (Content-Length: 0): a server may otherwise wait for one.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
      if (request.method == "PUT") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
      }
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
      fail(std::move(transfer->completion), "cannot start the transfer");
      return nullptr;
    }
    return transfer;
  }

  void finish(Transfer& transfer, CURLcode result) {
    HttpResponse response = std::move(transfer.response);
    if (result == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
      response.completed = true;
      response.status = status;
    } else {
      response.completed = false;
      response.body.clear();
      response.headers.clear();
      if (transfer.too_large) {
        response.error = "the reply is larger than " + std::to_string(transfer.max_body) + " bytes";
      } else if (transfer.error_buffer[0] != '\0') {
        response.error = transfer.error_buffer.data();
      } else {
        response.error = curl_easy_strerror(result);
      }
    }
    poster_.post([completion = std::move(transfer.completion), response = std::move(response)] {
      completion(response);
    });
  }

  platform::TaskPoster& poster_;
  platform::Log& log_;
  const Options options_;
  std::string ca_bundle_;  // empty: curl's default store
  MultiHandle multi_;
  std::mutex mutex_;
  std::vector<Queued> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

CurlHttpClient::CurlHttpClient(platform::TaskPoster& poster, platform::Log& log, Options options)
    : impl_(std::make_unique<Impl>(poster, log, std::move(options))) {}

CurlHttpClient::~CurlHttpClient() = default;

void CurlHttpClient::send(HttpRequest request, Completion completion) {
  impl_->send(std::move(request), std::move(completion));
}

}  // namespace net
