// Hands a URL to the desktop's default handler for its scheme (GIO).
#pragma once

#include "platform/services.hpp"

namespace morvane::backends::gtk {

class DefaultHandlerOpener final : public platform::ShellOpener {
 public:
  // Threads: any; carried out on the event-loop thread, waited for from a worker.
  [[nodiscard]] std::expected<void, platform::Error> open(std::string_view url) override;
};

}  // namespace morvane::backends::gtk
