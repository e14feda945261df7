// The updater's HTTPS transport on Windows: WinHTTP, with the system's certificate checks.
#pragma once

#include "platform/services.hpp"

namespace morvane::win32 {

class WinHttpTransport final : public platform::UpdaterTransport {
 public:
  // As the interface says: https only, no redirect followed, only a 2xx body read. WinHTTP keeps
  // no cache. Threads: worker threads only.
  [[nodiscard]] std::expected<int, platform::Error> get(const platform::HttpRequest& request,
                                                        const platform::BodySink& sink) override;
};

}  // namespace morvane::win32
