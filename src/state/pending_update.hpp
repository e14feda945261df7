// One downloaded and signature-verified update, held in memory until it is installed.
#pragma once

#include <string>

#include "base/growing_buffer.hpp"

namespace morvane::state {

struct UpdateRecord {
  std::string version;
  std::string download_url;
  std::string signature;
};

struct PendingUpdate {
  UpdateRecord update;
  base::GrowingBuffer installer;  // exactly as downloaded, after its signature was verified
};

}  // namespace morvane::state
