// One downloaded and signature-verified update, held in memory until it is installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::state {

struct UpdateRecord {
  std::string version;
  std::string download_url;
  std::string signature;
};

struct PendingUpdate {
  UpdateRecord update;
  std::vector<std::uint8_t> installer;
};

}  // namespace morvane::state
