// The reminder push is read straight from the page's text with the JSON cursor. Both must agree
// with strict JSON on every text: the cursor takes a text exactly when strict JSON does, and the
// push reader takes exactly the texts whose JSON document has the push's shape, with the same
// identity and rows. The one exception is a list over the limit: the reader stops at its first
// extra row, so it may take a text whose rest is wrong, and it has not seen an identity that
// comes after the list.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/json_strict.hpp"
#include "controls/reminder_commands.hpp"
#include "reminders/sync.hpp"

namespace {

using nlohmann::json;

// The push read out of the document, as the bridge reads every other command's arguments.
std::optional<morvane::controls::ReminderPush> from_document(const json& args) {
  const auto identity = args.find("identity");
  const auto rows = args.find("rows");
  if (identity == args.end() || !identity->is_string() || rows == args.end() || !rows->is_array()) {
    return std::nullopt;
  }
  morvane::controls::ReminderPush push{identity->get<std::string>(), {}};
  for (const auto& row : *rows) {
    const json* id = nullptr;
    const json* due = nullptr;
    if (row.is_object()) {
      const auto id_member = row.find("id");
      const auto due_member = row.find("due");
      if (id_member == row.end() || due_member == row.end()) return std::nullopt;
      id = &*id_member;
      due = &*due_member;
    } else if (row.is_array() && row.size() == 2) {
      id = &row[0];
      due = &row[1];
    } else {
      return std::nullopt;
    }
    if (!id->is_string() || !due->is_number_unsigned()) return std::nullopt;
    if (push.rows.size() <= morvane::reminders::kMaxRows) {
      push.rows.push_back({id->get<std::string>(), due->get<std::uint64_t>()});
    }
  }
  return push;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = morvane::base::parse_strict_json(text);
  morvane::base::JsonCursor cursor(text);
  if ((cursor.skip_value() && cursor.at_end()) != parsed.has_value()) std::abort();

  const auto read = morvane::controls::ReminderPush::read_text(text);
  const auto expected = parsed && parsed->is_object() ? from_document(*parsed) : std::nullopt;
  const bool stopped = read && read->rows.size() > morvane::reminders::kMaxRows;
  if (stopped && read->rows.size() != morvane::reminders::kMaxRows + 1) std::abort();
  if (stopped && !expected) return 0;
  if (read.has_value() != expected.has_value()) std::abort();
  if (!read) return 0;
  const bool same_identity =
      read->identity == expected->identity || (stopped && read->identity.empty());
  if (!same_identity || read->rows.size() != expected->rows.size()) std::abort();
  for (std::size_t i = 0; i < read->rows.size(); ++i) {
    if (read->rows[i].id != expected->rows[i].id || read->rows[i].due != expected->rows[i].due) {
      std::abort();
    }
  }
  return 0;
}
