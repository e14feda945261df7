// The updater's HTTPS transport over libcurl: HTTPS only, the system trust store, certificate
// checks on. Not tied to any toolkit, so every backend may use it.
#pragma once

#include "platform/services.hpp"

namespace morvane::curl {

class Transport final : public platform::UpdaterTransport {
 public:
  // Threads: any, but never the event-loop thread: it blocks for the whole exchange.
  [[nodiscard]] std::expected<int, platform::Error> get(const platform::HttpRequest& request,
                                                        const platform::BodySink& sink) override;
};

}  // namespace morvane::curl
