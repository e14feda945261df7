/*
 * Judges a pushed reminder list against one moment and swaps it into the store. valid_list changes
 * nothing and store_list checks nothing, so validation has to come first. An announcement survives
 * a push only while its reminder keeps both id and due.
 */
#include "reminders/sync.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <unordered_set>

namespace morvane::reminders {
namespace {

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool text_fits(std::string_view text, std::string_view extra) {
  return text.size() <= kMaxTextBytes && std::ranges::all_of(text, [&](char c) {
           return is_alnum(c) || extra.find(c) != std::string_view::npos;
         });
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Tested by subtraction, because a + b itself could wrap to a small number.
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

}  // namespace

std::uint64_t unix_now(const platform::Clock& clock) {
  const auto since_epoch = clock.now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::string reminder_key(const state::Reminder& reminder) {
  // The colon separates unambiguously, as valid_list admits no colon in an id.
  return reminder.id + ":" + std::to_string(reminder.due);
}

bool valid_list(std::string_view identity, const std::vector<state::Reminder>& rows,
                std::uint64_t now) {
  if (!text_fits(identity, "-:") || rows.size() > kMaxRows) return false;
  // Without an identity only an empty list passes.
  if (identity.empty() && !rows.empty()) return false;
  const std::uint64_t latest = saturating_add(now, kAcceptedAhead);
  return std::ranges::all_of(rows, [&](const state::Reminder& row) {
    // With now at 1000, due may run from 880 to 87400; adding to due avoids an underflow when now
    // is small.
    return !row.id.empty() && text_fits(row.id, "-") && row.due <= latest &&
           saturating_add(row.due, kAcceptedPast) >= now;
  });
}

void store_list(state::ReminderState& store, std::string identity,
                std::vector<state::Reminder> rows, std::uint64_t now) {
  // Compared before identity is moved into the store below.
  if (identity != store.identity) store.notified.clear();
  store.identity = std::move(identity);
  store.synced_at = now;
  store.rows = std::move(rows);
  if (store.notified.empty()) return;
  std::unordered_set<std::string> keys;
  for (const auto& row : store.rows) keys.insert(reminder_key(row));
  std::erase_if(store.notified, [&](const std::string& key) { return !keys.contains(key); });
}

}  // namespace morvane::reminders
