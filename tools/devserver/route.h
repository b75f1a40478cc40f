#pragma once

#include <functional>
#include <string>

#include "devserver/exchange.h"

namespace devserver {

// The two failures that a fault switch can ask an endpoint for.
enum class InjectedFailure {
  serverError,  // HTTP 500 in the endpoint's error shape
  refusal,      // the endpoint's ordinary refusal
};

// An endpoint that a request was matched to. Both functions run on the server's worker thread
// during the request; they may hold references into it.
struct Route {
  std::string name;  // the endpoint name of logs and fault switches
  std::function<Reply()> handle;
  std::function<Reply(InjectedFailure)> fail;
};

}  // namespace devserver
