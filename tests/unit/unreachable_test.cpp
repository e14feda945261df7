/*
 * Checks how a failed page load becomes an error page: the failure kind picks the words, a
 * schedule picks the pause before the next try, and the failed URL decides where that try goes.
 * The window spec's error_page joins the three, with on_failure taking a pause from the schedule
 * and on_loaded starting it over. The last two tests cover shared helpers that fill the page
 * template and derive spelling languages from locale names. The tables carry a name for each row,
 * printed when that row fails.
 */
#include "workspace/unreachable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/spelling.hpp"
#include "platform/common/unreachable_page.hpp"
#include "workspace/workspace_window.hpp"

namespace morvane::workspace {
namespace {

using platform::LoadFailureKind;
using std::chrono::milliseconds;

TEST(Unreachable, EachFailureKindHasItsPlainWordsOrNoPage) {
  struct Row {
    const char* name;
    LoadFailureKind kind;
    std::optional<std::string_view> text;
  };
  const Row rows[] = {
      {"a load stopped on purpose keeps the window as it is", LoadFailureKind::kCancelled,
       std::nullopt},
      {"no network", LoadFailureKind::kNoNetwork, "There is no network connection."},
      {"a name that does not resolve", LoadFailureKind::kHostNotFound,
       "There is no network connection."},
      {"a refused connection", LoadFailureKind::kRefused, "The workspace did not answer."},
      {"a time-out", LoadFailureKind::kTimedOut, "The workspace did not answer."},
      {"a connection cut short", LoadFailureKind::kConnectionLost, "The workspace did not answer."},
      {"an untrusted certificate", LoadFailureKind::kCertificate,
       "The workspace's certificate was refused."},
      {"a failure the web view does not name", LoadFailureKind::kOther,
       "The workspace did not answer."},
  };
  for (const auto& row : rows) {
    const auto reason = unreachable_reason(row.kind);
    // Stops the test on a mismatch, so once reason holds a value, row.text holds one too and may
    // be dereferenced.
    ASSERT_EQ(reason.has_value(), row.text.has_value()) << row.name;
    if (reason) {
      EXPECT_EQ(reason_text(*reason), *row.text) << row.name;
    }
  }
}

TEST(Unreachable, RetriesWaitLongerEachTimeUpToTheBoundAndStartOverOnceAPageLoads) {
  RetrySchedule schedule;
  std::vector<long> pauses;
  for (int i = 0; i < 7; ++i) pauses.push_back(static_cast<long>(schedule.next().count()));
  // Doubling from 2 s would make the fifth pause 32 s; it is cut to 30 s and stays there.
  EXPECT_EQ(pauses, (std::vector<long>{2000, 4000, 8000, 16000, 30000, 30000, 30000}));
  schedule.reset();
  EXPECT_EQ(schedule.next(), RetrySchedule::kFirst);
}

TEST(Unreachable, TheWorkspaceWindowRetriesThePageThatFailedWhenItWouldLoadIt) {
  auto spec = workspace_window_spec();
  // All that follows dereferences error_page, so a spec without one has to end the test here.
  ASSERT_TRUE(spec.error_page.has_value());
  struct Row {
    const char* name;
    std::string_view failed;
    std::string_view retry;
  };
  // The first row keeps its path, query and fragment. Another host, plain http and an empty URL
  // fall back to the workspace root, so the retry stays inside the workspace.
  const Row rows[] = {
      {"a page of the workspace", "https://workspace.morvane.test/saved?id=4#notes",
       "https://workspace.morvane.test/saved?id=4#notes"},
      {"the workspace root", "https://workspace.morvane.test/", "https://workspace.morvane.test/"},
      {"another site", "https://partner.morvane.test/", "https://workspace.morvane.test/"},
      {"the workspace over http", "http://workspace.morvane.test/x",
       "https://workspace.morvane.test/"},
      {"no URL at all", "", "https://workspace.morvane.test/"},
  };
  for (const auto& row : rows) {
    spec.error_page->on_loaded();
    const auto page = spec.error_page->on_failure({row.failed, LoadFailureKind::kRefused});
    ASSERT_TRUE(page.has_value()) << row.name;
    EXPECT_EQ(page->retry_url, row.retry) << row.name;
    EXPECT_EQ(page->reason, kNoAnswerText) << row.name;
  }

  // One schedule per window: failures in a row wait longer, a load starts them over.
  spec.error_page->on_loaded();
  const platform::LoadFailure down{"https://workspace.morvane.test/", LoadFailureKind::kRefused};
  EXPECT_EQ(spec.error_page->on_failure(down)->retry_after, milliseconds(2000));
  EXPECT_EQ(spec.error_page->on_failure(down)->retry_after, milliseconds(4000));
  // A cancelled load gives no page and must not use up a step of the schedule: the next refusal
  // waits 8000 ms, not 16000.
  EXPECT_FALSE(spec.error_page->on_failure({down.url, LoadFailureKind::kCancelled}));
  EXPECT_EQ(spec.error_page->on_failure(down)->retry_after, milliseconds(8000));
  spec.error_page->on_loaded();
  EXPECT_EQ(spec.error_page->on_failure(down)->retry_after, milliseconds(2000));
  // Another window has its own.
  EXPECT_EQ(workspace_window_spec().error_page->on_failure(down)->retry_after, milliseconds(2000));
}

TEST(UnreachablePage, FillsEverySlotEscapedAndNothingElse) {
  struct Row {
    const char* name;
    std::string_view page;
    std::string_view reason;
    std::string_view retry;
    std::string_view filled;
  };
  // Values are escaped for use in text and in a quoted attribute, so quotes are replaced as well
  // as angle brackets and ampersands. Inserted text is not scanned again: a reason that reads
  // {{retry}} comes out as those characters, not as x. A slot without its full closing braces is
  // plain text.
  const Row rows[] = {
      {"both slots", "<p>{{reason}}</p><a href=\"{{retry}}\">", "No answer.", "https://w.test/",
       "<p>No answer.</p><a href=\"https://w.test/\">"},
      {"markup in the values is text", "{{reason}}|{{retry}}", "<b>it's</b> & co",
       "https://w.test/?a=1&b=\"2\"",
       "&lt;b&gt;it&#39;s&lt;/b&gt; &amp; co|https://w.test/?a=1&amp;b=&quot;2&quot;"},
      {"a value that looks like a slot stays as it is", "{{reason}} {{retry}}", "{{retry}}", "x",
       "{{retry}} x"},
      {"a slot twice", "{{retry}}{{retry}}", "", "u", "uu"},
      {"no slot", "<p>plain</p>", "r", "u", "<p>plain</p>"},
      {"a broken slot", "{{reason}", "r", "u", "{{reason}"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(platform::common::fill_unreachable_page(row.page, row.reason, row.retry), row.filled)
        << row.name;
  }
}

TEST(Spelling, TheLanguagesOfTheUsersLocaleInOrderOnce) {
  struct Row {
    const char* name;
    std::vector<std::string_view> locale;
    std::vector<std::string> languages;
  };
  // The encoding and the modifier are cut off, so en_GB.UTF-8 and en_GB give the same language and
  // it is listed once, at its first place. C, POSIX and names that are not a language add nothing,
  // which can leave the list empty.
  const Row rows[] = {
      {"one locale as GLib lists it",
       {"en_GB.UTF-8", "en_GB", "en.UTF-8", "en", "C"},
       {"en_GB", "en"}},
      {"a LANGUAGE list of two",
       {"de_CH.UTF-8", "de_CH", "de", "fr_CH", "fr", "C"},
       {"de_CH", "de", "fr_CH", "fr"}},
      {"a modifier", {"ca_ES@valencia", "ca_ES", "ca", "C"}, {"ca_ES", "ca"}},
      {"the C locale only", {"C.UTF-8", "C"}, {}},
      {"POSIX", {"POSIX"}, {}},
      {"a name that is no language", {"../x", "en"}, {"en"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(platform::common::spelling_languages(row.locale), row.languages) << row.name;
  }
}

}  // namespace
}  // namespace morvane::workspace
