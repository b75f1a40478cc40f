#include "console/bridge_client.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "console/chunk_joiner.h"
#include "platform/frame_codec.h"

namespace console {

std::unique_ptr<BridgeClient> BridgeClient::start(Options options, std::string& error) {
  // A host that exits while we write must not kill us with SIGPIPE; the write fails instead.
  std::signal(SIGPIPE, SIG_IGN);
  auto process = HostProcess::start(options.host);
  if (!process) {
    error = process.error();
    return nullptr;
  }
  return std::unique_ptr<BridgeClient>(
      new BridgeClient(std::move(options), std::move(process).value()));
}

BridgeClient::BridgeClient(Options options, HostProcess process)
    : options_(std::move(options)), process_(std::move(process)) {
  reader_ = std::thread([this] { readFrames(); });
  if (process_.stderrFd() >= 0) {
    log_reader_ = std::thread([this] { readLog(); });
  } else {
    log_ended_ = true;
  }
}

BridgeClient::~BridgeClient() {
  process_.closeInput();
  if (reader_.joinable()) {
    reader_.join();
  }
  if (log_reader_.joinable()) {
    log_reader_.join();
  }
  process_.wait();
}

bool BridgeClient::sendFrame(const util::Json& frame) {
  return sendRaw(platform::encodeFrame(util::dumpCompact(frame)));
}

bool BridgeClient::sendRaw(std::string_view bytes) {
  std::lock_guard lock(write_mutex_);
  return process_.write(bytes);
}

bool BridgeClient::sendPageMessage(const std::string& name,
                                   const std::optional<util::Json>& user_info,
                                   const std::string& page) {
  util::Json frame;
  {
    std::lock_guard lock(mutex_);
    const std::string page_id = page.empty() ? model_.currentPage() : page;
    frame = {{"type", "page.message"},
             {"page", page_id},
             {"tab", model_.tabOfPage(page_id)},
             {"name", name}};
  }
  if (user_info) {
    frame["userInfo"] = *user_info;
  }
  return sendFrame(frame);
}

bool BridgeClient::sendPopupCommand(const std::string& name,
                                    const std::optional<util::Json>& data) {
  util::Json body = {{"message", name}};
  if (data) {
    body["data"] = *data;
  }
  return sendFrame({{"type", "popup.message"}, {"handler", "popup"}, {"body", body}});
}

bool BridgeClient::sendPopupPrint(const util::Json& body) {
  return sendFrame({{"type", "popup.message"}, {"handler", "print"}, {"body", body}});
}

std::optional<util::Json> BridgeClient::waitFor(const std::function<bool(const util::Json&)>& match,
                                                std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (match(*it)) {
        util::Json found = std::move(*it);
        queue_.erase(it);
        return found;
      }
    }
    if (output_ended_ || changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last look: the wake-up may have brought what we wait for.
      for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (match(*it)) {
          util::Json found = std::move(*it);
          queue_.erase(it);
          return found;
        }
      }
      return std::nullopt;
    }
  }
}

std::optional<util::Json> BridgeClient::waitForDispatch(const std::string& name,
                                                        std::chrono::milliseconds timeout) {
  return waitFor(
      [&name](const util::Json& message) {
        return message.value("type", "") == "page.dispatch" && message.value("name", "") == name;
      },
      timeout);
}

std::vector<util::Json> BridgeClient::takeAll() {
  std::lock_guard lock(mutex_);
  std::vector<util::Json> all(std::make_move_iterator(queue_.begin()),
                              std::make_move_iterator(queue_.end()));
  queue_.clear();
  return all;
}

bool BridgeClient::waitForLogLine(const std::string& text, std::chrono::milliseconds timeout) {
  return waitForLogLine(text, 0, timeout);
}

bool BridgeClient::waitForLogLine(const std::string& text, std::size_t first,
                                  std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::unique_lock lock(mutex_);
  std::size_t checked = first;
  for (;;) {
    for (; checked < log_lines_.size(); ++checked) {
      if (log_lines_[checked].find(text) != std::string::npos) {
        return true;
      }
    }
    if (log_ended_ || changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      for (; checked < log_lines_.size(); ++checked) {
        if (log_lines_[checked].find(text) != std::string::npos) {
          return true;
        }
      }
      return false;
    }
  }
}

std::vector<std::string> BridgeClient::logLines() {
  std::lock_guard lock(mutex_);
  return log_lines_;
}

void BridgeClient::waitForQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::unique_lock lock(mutex_);
  while (!output_ended_) {
    const auto quiet_at = last_message_ + quiet;
    if (quiet_at <= Clock::now()) {
      return;
    }
    if (changed_.wait_until(lock, std::min(quiet_at, deadline)) == std::cv_status::timeout &&
        Clock::now() >= deadline) {
      return;
    }
  }
}

int BridgeClient::closeAndWait() {
  process_.closeInput();
  if (reader_.joinable()) {
    reader_.join();
  }
  if (log_reader_.joinable()) {
    log_reader_.join();
  }
  return process_.wait();
}

bool BridgeClient::hostExited() {
  std::lock_guard lock(mutex_);
  return output_ended_;
}

std::string BridgeClient::currentPage() {
  std::lock_guard lock(mutex_);
  return model_.currentPage();
}

std::string BridgeClient::currentTab() {
  std::lock_guard lock(mutex_);
  return model_.currentTab();
}

std::string BridgeClient::openTab() {
  std::lock_guard lock(mutex_);
  model_.openTab();
  return model_.currentPage();
}

std::string BridgeClient::navigate() {
  std::lock_guard lock(mutex_);
  return model_.navigate();
}

void BridgeClient::deliver(util::Json message) {
  if (options_.on_message) {
    options_.on_message(message);
  }
  if (message.value("type", "") == "request") {
    util::Json result;
    {
      std::lock_guard lock(mutex_);
      result = model_.answer(message);
    }
    sendFrame({{"type", "reply"}, {"id", message["id"]}, {"result", result}});
  }
  std::lock_guard lock(mutex_);
  last_message_ = Clock::now();
  queue_.push_back(std::move(message));
  changed_.notify_all();
}

void BridgeClient::readFrames() {
  platform::FrameDecoder decoder(SIZE_MAX);
  ChunkJoiner joiner;
  std::string buffer(256 * 1024, '\0');
  const platform::FrameDecoder::Callbacks callbacks{
      .frame =
          [&](std::string&& body) {
            auto frame = util::parseJson(body);
            if (!frame) {
              deliver({{"type", "console.error"}, {"error", "frame is not JSON"}});
              return;
            }
            auto outcome = joiner.add(std::move(*frame));
            if (outcome.error) {
              deliver({{"type", "console.error"}, {"error", *outcome.error}});
            } else if (outcome.message) {
              deliver(std::move(*outcome.message));
            }
          },
      .oversized = [](std::uint64_t) {},
  };
  for (;;) {
    const ssize_t got = ::read(process_.stdoutFd(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    decoder.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), callbacks);
  }
  std::lock_guard lock(mutex_);
  output_ended_ = true;
  changed_.notify_all();
}

void BridgeClient::readLog() {
  std::string pending;
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    const ssize_t got = ::read(process_.stderrFd(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    pending.append(buffer.data(), static_cast<std::size_t>(got));
    std::size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      if (options_.on_log_line) {
        options_.on_log_line(line);
      }
      std::lock_guard lock(mutex_);
      log_lines_.push_back(std::move(line));
      changed_.notify_all();
    }
  }
  std::lock_guard lock(mutex_);
  if (!pending.empty()) {
    log_lines_.push_back(std::move(pending));
  }
  log_ended_ = true;
  changed_.notify_all();
}

}  // namespace console
