// RFC 3339 date-time (section 5.6), checked for form and for a real calendar date.
#pragma once

#include <string_view>

namespace morvane::updates {

// full-date "T" full-time: "YYYY-MM-DDThh:mm:ss[.fraction](Z|+hh:mm|-hh:mm)". As in the RFC's
// grammar, "T" and "Z" may be lower case; the space some writers put in place of "T" is not in
// the grammar and is refused. Seconds may be 60 (the grammar's leap second); the day must exist
// in its month, 29 February only in leap years of the Gregorian calendar.
[[nodiscard]] bool is_rfc3339_date_time(std::string_view text);

}  // namespace morvane::updates
