// The updater's HTTPS transport over libsoup 3, which WebKitGTK has already loaded into the
// process: TLS through GLib's TLS backend and its default certificate database (the system trust
// store). Not tied to any toolkit.
#pragma once

#include "platform/services.hpp"

namespace morvane::soup {

class Transport final : public platform::UpdaterTransport {
 public:
  // Threads: any, but never the event-loop thread: it blocks for the whole exchange. Calls on
  // two threads at once share nothing.
  [[nodiscard]] std::expected<int, platform::Error> get(const platform::HttpRequest& request,
                                                        const platform::BodySink& sink) override;
};

}  // namespace morvane::soup
