#include "devserver/faults.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace devserver {
namespace {

constexpr std::array<std::pair<std::string_view, FaultKind>, 8> kKindNames = {{
    {"http500", FaultKind::http500},
    {"http500-empty", FaultKind::http500Empty},
    {"failure", FaultKind::failure},
    {"not-json", FaultKind::notJson},
    {"deep", FaultKind::deep},
    {"truncate", FaultKind::truncate},
    {"drop", FaultKind::drop},
    {"delay", FaultKind::delay},
}};

std::optional<int64_t> positiveNumber(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value <= 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<FaultRule> parseFaultRule(std::string_view text) {
  const auto equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    return std::nullopt;
  }
  FaultRule rule;
  rule.endpoint = std::string(text.substr(0, equals));
  std::string_view rest = text.substr(equals + 1);
  if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
    const auto times = positiveNumber(rest.substr(slash + 1));
    if (!times) {
      return std::nullopt;
    }
    rule.remaining = static_cast<int>(*times);
    rest = rest.substr(0, slash);
  }
  std::string_view kind = rest;
  std::optional<std::string_view> argument;
  if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
    kind = rest.substr(0, colon);
    argument = rest.substr(colon + 1);
  }
  const auto known = std::find_if(kKindNames.begin(), kKindNames.end(),
                                  [&](const auto& entry) { return entry.first == kind; });
  if (known == kKindNames.end()) {
    return std::nullopt;
  }
  rule.kind = known->second;
  // Only a delay takes an argument, and it needs one.
  if ((rule.kind == FaultKind::delay) != argument.has_value()) {
    return std::nullopt;
  }
  if (argument) {
    const auto milliseconds = positiveNumber(*argument);
    if (!milliseconds) {
      return std::nullopt;
    }
    rule.delay = std::chrono::milliseconds(*milliseconds);
  }
  return rule;
}

std::string describeFaultRule(const FaultRule& rule) {
  std::string text = rule.endpoint + "=";
  for (const auto& [name, kind] : kKindNames) {
    if (kind == rule.kind) {
      text += name;
    }
  }
  if (rule.kind == FaultKind::delay) {
    text += ':';
    text += std::to_string(rule.delay.count());
  }
  if (rule.remaining >= 0) {
    text += '/';
    text += std::to_string(rule.remaining);
  }
  return text;
}

void FaultTable::add(FaultRule rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(std::move(rule));
}

void FaultTable::clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
}

std::vector<FaultRule> FaultTable::rules() const {
  std::lock_guard lock(mutex_);
  return rules_;
}

FaultTable::Plan FaultTable::take(std::string_view endpoint) {
  std::lock_guard lock(mutex_);
  Plan plan;
  for (auto& rule : rules_) {
    if (rule.endpoint != endpoint && rule.endpoint != "*") {
      continue;
    }
    if (rule.kind == FaultKind::delay) {
      plan.delay += rule.delay;
    } else if (!plan.kind) {
      plan.kind = rule.kind;
    } else {
      continue;  // only one reply fault applies; later ones keep their count
    }
    if (rule.remaining > 0) {
      --rule.remaining;
    }
  }
  std::erase_if(rules_, [](const FaultRule& rule) { return rule.remaining == 0; });
  return plan;
}

}  // namespace devserver
