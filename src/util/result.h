#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "util/check.h"

namespace util {

// The outcome of an operation that can fail: its value, or the error that prevented it. A value
// converts implicitly; an error converts implicitly only when it cannot be mistaken for a value
// (a distinct error type such as a struct), otherwise it is made with Result::failure(error).
// Reading value() of a failure, or error() of a success, is a broken invariant and stops the
// program.
template <typename T, typename E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  Result(E error)  // NOLINT(google-explicit-constructor)
      requires(!std::is_convertible_v<E, T> && !std::is_convertible_v<T, E>)
      : state_(std::in_place_index<1>, std::move(error)) {}

  static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& {
    KEYRONA_CHECK(ok());
    return std::get<0>(state_);
  }
  T& value() & {
    KEYRONA_CHECK(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    KEYRONA_CHECK(ok());
    return std::get<0>(std::move(state_));
  }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  const E& error() const {
    KEYRONA_CHECK(!ok());
    return std::get<1>(state_);
  }

 private:
  template <std::size_t Index, typename Argument>
  Result(std::in_place_index_t<Index> index, Argument&& argument)
      : state_(index, std::forward<Argument>(argument)) {}

  std::variant<T, E> state_;
};

// The outcome of an operation that gives nothing back but can fail. As above, a text error is
// made with Result::failure(error); a distinct error type converts implicitly.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error)  // NOLINT(google-explicit-constructor)
      requires(!std::is_convertible_v<E, std::string>)
      : error_(std::move(error)), failed_(true) {}

  static Result failure(E error) {
    Result result;
    result.error_ = std::move(error);
    result.failed_ = true;
    return result;
  }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  const E& error() const {
    KEYRONA_CHECK(failed_);
    return error_;
  }

 private:
  E error_{};
  bool failed_ = false;
};

}  // namespace util
