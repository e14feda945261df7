// What the stand-in program records each time it starts and ends, and how a test reads it back:
// one record per event, its fields apart by U+001F and ended by U+001E, which no argument a test
// passes holds.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::tests::stand_in {

enum class Event {
  kStarted,        // became the instance
  kHandedOver,     // found one running and handed its launch over
  kEndedIntact,    // ended; the file it was started from was still itself
  kEndedReplaced,  // ended; another version's file stood at its path
};

struct Record {
  Event event;
  std::string version;
  std::string path;  // the executable it was started from
  std::vector<std::string> args;
  bool operator==(const Record&) const = default;
};

inline constexpr char kFieldEnd = '\x1f';
inline constexpr char kRecordEnd = '\x1e';

inline std::string_view event_name(Event event) {
  switch (event) {
    case Event::kStarted:
      return "started";
    case Event::kHandedOver:
      return "handed-over";
    case Event::kEndedIntact:
      return "ended-intact";
    case Event::kEndedReplaced:
      return "ended-replaced";
  }
  return "?";
}

inline std::string encode(const Record& record) {
  std::string out(event_name(record.event));
  for (const std::string* field : {&record.version, &record.path}) {
    out += kFieldEnd;
    out += *field;
  }
  for (const auto& arg : record.args) {
    out += kFieldEnd;
    out += arg;
  }
  out += kRecordEnd;
  return out;
}

// For a failing test's message: the event, the version and the arguments, quoted.
inline void PrintTo(const Record& record, std::ostream* out) {
  *out << event_name(record.event) << ' ' << record.version << " [";
  for (const auto& arg : record.args) *out << " \"" << arg << '"';
  *out << " ]";
}

// Every whole record of `text`, in order; a record of an unknown event is skipped.
inline std::vector<Record> decode(std::string_view text) {
  std::vector<Record> records;
  while (!text.empty()) {
    const auto end = text.find(kRecordEnd);
    if (end == std::string_view::npos) break;
    std::vector<std::string> fields;
    std::string_view rest = text.substr(0, end);
    for (;;) {
      const auto cut = rest.find(kFieldEnd);
      fields.emplace_back(rest.substr(0, cut));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
    text.remove_prefix(end + 1);
    if (fields.size() < 3) continue;
    for (const Event event :
         {Event::kStarted, Event::kHandedOver, Event::kEndedIntact, Event::kEndedReplaced}) {
      if (fields[0] == event_name(event)) {
        records.push_back({event, fields[1], fields[2], {fields.begin() + 3, fields.end()}});
      }
    }
  }
  return records;
}

}  // namespace morvane::tests::stand_in
