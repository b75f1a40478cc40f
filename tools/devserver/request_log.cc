#include "devserver/request_log.h"

#include <unistd.h>

#include <algorithm>
#include <array>

namespace devserver {
namespace {

constexpr std::string_view kRedacted = "[redacted]";
constexpr std::array<std::string_view, 7> kSensitive = {
    "authpass", "code", "code_verifier", "token", "refresh_token", "access_token", "password"};

bool isSensitive(std::string_view name) {
  std::string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return std::find(kSensitive.begin(), kSensitive.end(), folded) != kSensitive.end();
}

}  // namespace

std::string redactedTarget(std::string_view target) {
  const auto question = target.find('?');
  if (question == std::string_view::npos) {
    return std::string(target);
  }
  std::string out(target.substr(0, question + 1));
  std::string_view query = target.substr(question + 1);
  bool first = true;
  while (true) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto equals = pair.find('=');
    if (!first) {
      out += '&';
    }
    first = false;
    if (equals != std::string_view::npos && isSensitive(pair.substr(0, equals))) {
      out += pair.substr(0, equals + 1);
      out += kRedacted;
    } else {
      out += pair;
    }
    if (amp == std::string_view::npos) {
      break;
    }
    query.remove_prefix(amp + 1);
  }
  return out;
}

void writeStderrLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written <= 0) {
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

RequestLog::RequestLog(LineSink sink) : sink_(std::move(sink)) {}

void RequestLog::record(const Request& request, std::string_view endpoint,
                        std::string_view status) {
  const std::string target = redactedTarget(request.target);
  sink_("devserver: " + request.method + " " + target + " " + std::string(status));
  util::Json entry = util::Json::object();
  entry["method"] = request.method;
  entry["target"] = target;
  entry["endpoint"] = endpoint;
  entry["status"] = status;
  entry["authorizationHeader"] = !request.authorization.empty();
  util::Json form = util::Json::object();
  for (const auto& [name, value] : request.form) {
    form[name] = isSensitive(name) ? std::string(kRedacted) : value;
  }
  entry["form"] = std::move(form);
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
  if (entries_.size() > kKeptEntries) {
    entries_.pop_front();
  }
}

std::vector<util::Json> RequestLog::entries() const {
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace devserver
