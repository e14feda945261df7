// The program's page for a workspace it cannot reach (ui/unreachable.html), filled in with why
// and with where "Try again" leads. It is shown in place of the failed page, so it carries no
// script, calls nothing of the program's and loads nothing from anywhere.
#pragma once

#include <string>
#include <string_view>

namespace morvane::platform::common {

// Where the page template takes the reason and the retry address.
inline constexpr std::string_view kReasonSlot = "{{reason}}";
inline constexpr std::string_view kRetrySlot = "{{retry}}";

// `page` (the packaged template) with every reason slot replaced by `reason` and every retry
// slot by `retry_url`, both escaped for HTML text and attribute values. Threads: any.
[[nodiscard]] std::string fill_unreachable_page(std::string_view page, std::string_view reason,
                                                std::string_view retry_url);

}  // namespace morvane::platform::common
