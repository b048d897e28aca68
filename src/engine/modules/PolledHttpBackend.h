// An HTTP client that the frame loop moves on: the engine's view of the client in the HTTP
// module (curl), which it loads when the first request needs it.
#pragma once

#include <cstddef>

#include "platform/net.h"

namespace tw {

class PolledHttpBackend : public HttpBackend {
 public:
  // Moves every transfer on as far as it can go without waiting and finishes the ended ones.
  // Main thread, once a frame.
  virtual void Poll() = 0;
  // Requests started and not yet finished.
  virtual std::size_t pending() const = 0;
};

}  // namespace tw
