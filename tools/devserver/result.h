#pragma once

#include <string>

#include "util/result.h"

namespace devserver {

// Why a request could not be served: the HTTP status to answer with and a message for the
// reply (an envelope's "message", or an OAuth "error" code).
struct Failure {
  int http_status = 200;
  std::string message;
};

// A value or the Failure that prevented it.
template <typename T>
using Result = util::Result<T, Failure>;

}  // namespace devserver
