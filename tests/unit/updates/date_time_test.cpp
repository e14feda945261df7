/*
 * Holds is_rfc3339_date_time to one table of whole strings, each with the yes or no expected of
 * it. The accepted rows cover the optional fraction, both kinds of offset and the calendar's
 * limits; the refused ones cover values out of range, missing parts and text before or after. The
 * function takes the text alone and keeps no state, so the rows can stand in any order.
 */
#include "updates/date_time.hpp"

#include <gtest/gtest.h>

namespace morvane::updates {
namespace {

TEST(DateTime, Rfc3339DateTimes) {
  struct Row {
    const char* name;
    const char* text;
    bool valid;
  };
  // The calendar rows follow the Gregorian rule: 2000 is divisible by 400 and has a 29 February,
  // 1900 is divisible by 100 only and has none. Second 60 is accepted in the leap-second row, 61
  // is not, and offsets end at 23:59.
  const Row rows[] = {
      {"UTC", "2024-05-01T12:30:45Z", true},
      {"fraction", "2024-05-01T12:30:45.123456789Z", true},
      {"one-digit fraction", "2024-05-01T12:30:45.1Z", true},
      {"positive offset", "2024-05-01T12:30:45+02:00", true},
      {"negative offset", "2024-05-01T12:30:45-07:30", true},
      {"fraction and offset", "2024-05-01T12:30:45.5+23:59", true},
      {"lower-case t and z", "2024-05-01t12:30:45z", true},
      {"leap day in a leap year", "2024-02-29T00:00:00Z", true},
      {"leap day in a year divisible by 400", "2000-02-29T00:00:00Z", true},
      {"leap second", "2016-12-31T23:59:60Z", true},
      {"first and last moments", "0000-01-01T00:00:00Z", true},
      {"end of year", "9999-12-31T23:59:59Z", true},
      {"leap day in a common year", "2023-02-29T00:00:00Z", false},
      {"leap day in a century year", "1900-02-29T00:00:00Z", false},
      {"30 February", "2024-02-30T00:00:00Z", false},
      {"31 April", "2024-04-31T00:00:00Z", false},
      {"month 13", "2024-13-01T00:00:00Z", false},
      {"month 0", "2024-00-01T00:00:00Z", false},
      {"day 0", "2024-01-00T00:00:00Z", false},
      {"hour 24", "2024-01-01T24:00:00Z", false},
      {"minute 60", "2024-01-01T23:60:00Z", false},
      {"second 61", "2024-01-01T23:59:61Z", false},
      {"no seconds", "2024-01-01T12:30Z", false},
      {"no offset", "2024-01-01T12:30:45", false},
      {"date only", "2024-01-01", false},
      {"space for T", "2024-01-01 12:30:45Z", false},
      {"empty fraction", "2024-01-01T12:30:45.Z", false},
      {"offset without colon", "2024-01-01T12:30:45+0200", false},
      {"offset hour 24", "2024-01-01T12:30:45+24:00", false},
      {"offset minute 60", "2024-01-01T12:30:45+01:60", false},
      {"offset hours only", "2024-01-01T12:30:45+02", false},
      {"two-digit year", "24-01-01T12:30:45Z", false},
      {"five-digit year", "20240-01-01T12:30:45Z", false},
      {"one-digit month", "2024-1-01T12:30:45Z", false},
      {"trailing text", "2024-01-01T12:30:45Zx", false},
      {"trailing space", "2024-01-01T12:30:45Z ", false},
      {"leading space", " 2024-01-01T12:30:45Z", false},
      {"slashes", "2024/01/01T12:30:45Z", false},
      {"sign on year", "+2024-01-01T12:30:45Z", false},
      {"empty", "", false},
  };
  for (const Row& row : rows) {
    // A failing row is named and the rest still run.
    EXPECT_EQ(is_rfc3339_date_time(row.text), row.valid) << row.name;
  }
}

}  // namespace
}  // namespace morvane::updates
