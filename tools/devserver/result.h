#pragma once

#include <string>
#include <utility>
#include <variant>

namespace devserver {

// Why a request could not be served: the HTTP status to answer with and a message for the
// reply (an envelope's "message", or an OAuth "error" code).
struct Failure {
  int http_status = 200;
  std::string message;
};

// A value or the Failure that prevented it.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  T& value() { return std::get<T>(state_); }
  const Failure& failure() const { return std::get<Failure>(state_); }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace devserver
