/*
 * Checks the text in one pass from left to right: a cursor consumes it piece by piece, and the
 * first piece that does not fit ends the check with false. The numbers of the date, the time and
 * the offset are range-checked as soon as each group is read. A text passes only if the cursor has
 * reached its end after the zone, so trailing characters are refused.
 */
#include "updates/date_time.hpp"

namespace morvane::updates {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Exactly `count` digits, as a number.
  bool digits(std::size_t count, int& value) {
    // The subtraction cannot wrap, because pos_ never passes the end of the text.
    if (text_.size() - pos_ < count) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    // The cursor moves only once the whole group has matched; after a failure `value` may hold
    // part of a number.
    pos_ += count;
    return true;
  }

  bool literal(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool one_of(char a, char b) { return literal(a) || literal(b); }

  bool peek_digit() const {
    return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9';
  }

  void skip_digits() {
    while (peek_digit()) ++pos_;
  }

  bool at_end() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, since it indexes the table; the caller tests it first in the same
// condition.
int days_in_month(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return kDays[month - 1];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  Reader r(text);
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (!r.digits(4, year) || !r.literal('-') || !r.digits(2, month) || !r.literal('-') ||
      !r.digits(2, day)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  if (!r.one_of('T', 't')) return false;
  if (!r.digits(2, hour) || !r.literal(':') || !r.digits(2, minute) || !r.literal(':') ||
      !r.digits(2, second)) {
    return false;
  }
  if (hour > 23 || minute > 59 || second > 60) return false;
  // A dot needs at least one digit after it, so "10:00:00.Z" fails. The digits are skipped, not
  // converted, so a long fraction cannot overflow.
  if (r.literal('.')) {
    if (!r.peek_digit()) return false;
    r.skip_digits();
  }
  if (r.one_of('Z', 'z')) return r.at_end();
  if (!r.one_of('+', '-')) return false;
  int offset_hour = 0;
  int offset_minute = 0;
  if (!r.digits(2, offset_hour) || !r.literal(':') || !r.digits(2, offset_minute)) return false;
  if (offset_hour > 23 || offset_minute > 59) return false;
  return r.at_end();
}

}  // namespace morvane::updates
