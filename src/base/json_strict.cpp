#include "base/json_strict.hpp"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace morvane::base {
namespace {

using Json = nlohmann::json;

// Builds the value as the library's own reader does, and notes an object that names a member
// twice. The name is looked up in the object being built, so no name is copied or kept a second
// time: every page call is read here, on the thread that delivers calls. A repeated member's
// value is read into a throwaway and the text read to its end, so a text that is also malformed
// further on is a syntax error, whichever fault comes first.
class StrictReader {
 public:
  explicit StrictReader(Json& root) : root_(root) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) {
    return put(Json(value));
  }
  // Texts and names are copied, not moved: the library reads every text into the same buffer, which
  // keeps its capacity only if it is left in place.
  bool string(Json::string_t& value) { return put(Json(value)); }
  bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t /*size*/) { return open(Json::value_t::object); }
  bool key(const Json::string_t& name) {
    auto& members = open_.back()->get_ref<Json::object_t&>();
    auto [member, added] = members.try_emplace(name);
    if (added) {
      member_ = &member->second;
    } else {
      // Each repeated member's value gets a slot of its own: one inside another repeated
      // member's value must not overwrite a container that is still open.
      duplicate_ = true;
      member_ = &discarded_.emplace_back();
    }
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*size*/) { return open(Json::value_t::array); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) {
    return false;
  }

  [[nodiscard]] bool duplicate() const { return duplicate_; }

 private:
  // Where the next value goes: the root, the end of the open array, or the member just named.
  // Pointers to open containers stay valid: only the innermost open container grows.
  Json* slot() {
    if (open_.empty()) return &root_;
    Json& parent = *open_.back();
    if (parent.is_array()) {
      auto& elements = parent.get_ref<Json::array_t&>();
      elements.emplace_back();
      return &elements.back();
    }
    return member_;
  }
  bool put(Json value) {
    *slot() = std::move(value);
    return true;
  }
  bool open(Json::value_t kind) {
    Json* container = slot();
    *container = Json(kind);
    open_.push_back(container);
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
  std::deque<Json> discarded_;  // a deque: its elements stay where they are as it grows
  bool duplicate_ = false;
};

// The library skips a byte-order mark and takes a NUL byte for the end of the text; valid JSON has
// neither, so text carrying them must not be read as the part before them.
bool has_bom_or_nul(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos;
}

}  // namespace

std::expected<nlohmann::json, JsonError> parse_strict_json(std::string_view text) {
  if (has_bom_or_nul(text)) return std::unexpected(JsonError::kSyntax);
  Json value;
  StrictReader reader(value);
  if (!Json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, /*strict=*/true)) {
    return std::unexpected(JsonError::kSyntax);
  }
  if (reader.duplicate()) return std::unexpected(JsonError::kDuplicateMember);
  return value;
}

std::expected<nlohmann::json, JsonError> parse_json_text(
    std::string_view text, const nlohmann::json::parser_callback_t& watch) {
  if (has_bom_or_nul(text)) return std::unexpected(JsonError::kSyntax);
  auto value = nlohmann::json::parse(text, watch, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::unexpected(JsonError::kSyntax);
  return value;
}

}  // namespace morvane::base
