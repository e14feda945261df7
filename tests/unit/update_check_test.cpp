// One pass of the update check against a scripted channel: what each answer leaves in the status,
// what is held, and which requests were made.
#include <gtest/gtest.h>

#include <thread>

#include "support/base64.hpp"
#include "support/latch.hpp"
#include "support/started_app.hpp"
#include "updates/check.hpp"
#include "updates/settings.hpp"
#include "updates/task.hpp"

namespace morvane::updates {
namespace {

using test_support::FakeUpdater;

const std::string kFixtures = std::string(MORVANE_FIXTURES) + "/update-channel/";
constexpr std::string_view kManifestUrl =
    "https://workspace.morvane.test/desktop-updates/pilot.json";
// Has to stay above kInstallerUrl, which is built from it: globals like these are initialised in
// the order they are defined in the file.
const std::string kPilot = "https://workspace.morvane.test/desktop-updates/pilot/";
const std::string kInstallerUrl = kPilot + "0.2.0/Morvane_0.2.0_x64-setup.exe";

using test_support::base64;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// Builds the single form of the manifest, with url and signature at the top level. The values go
// in unescaped, so a caller can pass JSON escapes through: four backslashes in a C++ literal are
// two in the manifest and one once parsed.
std::string manifest(std::string_view version, std::string_view url, std::string_view signature) {
  return R"({"version":")" + std::string(version) +
         R"(","notes":"x","pub_date":"2026-12-01T10:00:00Z",)" + R"("url":")" + std::string(url) +
         R"(","signature":")" + std::string(signature) + R"("})";
}

// Runs update passes inside a started app whose requests are answered by a script. A test calls
// offer or scripts single answers, runs a pass, then reads status, held, checking and the
// requested URLs. offer copies installer and signature at the moment it is called, so a test that
// needs others sets them first.
class UpdateCheck : public test_support::StartedApp {
 protected:
  // The base set-up goes first because it provides the app and state used below.
  void SetUp() override {
    StartedApp::SetUp();
    // The start-up pass, queued by set-up, is run and forgotten: each test scripts its own.
    app.tasks.run_all();
    *state->update_status.lock() = std::string(state::kInitialUpdateStatus);
    // The same bytes are served for every installer name and version in these tests, so cases
    // differ by URL, version and signature fixture rather than by content.
    installer = test_support::read_file(kFixtures + "demo-installer.bin");
    signature = signature_of("Morvane_0.2.0_x64-setup.exe.minisig");
  }

  // The Windows program's channel: most of what a pass does is the same for every build, and
  // these tests were written with its setup program.
  Channel windows_channel() {
    // pilot_channel picks the installers of the platform being built, so they are replaced here to
    // make the Windows cases run alike on a Linux build.
    auto channel = pilot_channel(app);
    channel.installers = kWindowsInstallers;
    return channel;
  }
  std::expected<void, std::string> check() { return run_update_check(app, windows_channel()); }

  static std::string signature_of(std::string_view fixture) {
    return base64(test_support::read_file(kFixtures + std::string(fixture)));
  }

  // Scripts both answers a complete pass needs: the manifest, and the installer under the URL
  // exactly as written, handed over in chunks of up to 1000 bytes. A later answer for the same URL
  // takes the place of the earlier one, which is how tests break just one half of an offer.
  void offer(std::string_view version, std::string_view url = kInstallerUrl) {
    app.updates.answer(std::string(kManifestUrl),
                       {200, bytes_of(manifest(version, url, signature))});
    app.updates.answer(std::string(url), {200, bytes_of(installer), 1000});
  }

  // The string is copied while the temporary guard still holds the lock, so the caller gets no
  // reference into shared state.
  std::string status() { return *state->update_status.lock(); }
  bool held() { return state->pending_update.lock()->has_value(); }
  bool checking() { return *state->update_checking.lock(); }
  std::vector<std::string> urls_requested() {
    std::vector<std::string> urls;
    for (const auto& request : app.updates.requests_made()) urls.push_back(request.url);
    return urls;
  }

  std::string installer;
  std::string signature;
};

TEST_F(UpdateCheck, EachOutcomeLeavesItsStatus) {
  // Lies under the pilot path and ends like a setup program, so it passes the location check and
  // the pass goes on to request it.
  const std::string kOther =
      "https://workspace.morvane.test/desktop-updates/pilot/other_x64-setup.exe";
  struct Row {
    const char* name;
    std::function<void()> script;
    std::string_view status;
    bool ok;
    // False means the pass ended on the manifest alone; true means it went on to a second request.
    bool installer_requested;
  };
  // Returns a script instead of scripting at once, because the rows are built before the loop
  // clears the fake. The answer is captured by value since the parameter is gone by the time the
  // script runs.
  const auto manifest_answer = [this](FakeUpdater::Answer answer) {
    return [this, answer] { app.updates.answer(std::string(kManifestUrl), answer); };
  };
  // Declared outside the loop so that a row's script can alter it by reference after the loop has
  // reset it, as the size-bound row does.
  Channel channel;
  // Versions compare by semantic-version order against the running 0.1.1: build metadata as in
  // 0.1.1+7 is ignored, and 0.1.1-rc.1 sorts below 0.1.1, so neither is an update. The failures
  // fall into three groups by how far the pass gets: an unusable manifest answer, a location
  // refused before any download, and an installer that was requested but not accepted.
  const Row rows[] = {
      {"204", manifest_answer({204, {}}), kStatusUpToDate, true, false},
      {"same version", [this] { offer("0.1.1"); }, kStatusUpToDate, true, false},
      {"same version, other build", [this] { offer("0.1.1+7"); }, kStatusUpToDate, true, false},
      {"lower version", [this] { offer("0.1.0"); }, kStatusUpToDate, true, false},
      {"pre-release of the running version", [this] { offer("0.1.1-rc.1"); }, kStatusUpToDate, true,
       false},
      {"500", manifest_answer({500, {}}), kUpdateServiceUnavailable, false, false},
      {"302", manifest_answer({302, {}}), kUpdateServiceUnavailable, false, false},
      {"time-out",
       manifest_answer({std::unexpected(platform::Error{"slow", platform::ErrorKind::kTimedOut})}),
       kUpdateServiceUnavailable, false, false},
      {"not JSON", manifest_answer({200, bytes_of("<html>")}), kUpdateServiceUnavailable, false,
       false},
      {"bad date",
       manifest_answer(
           {200,
            bytes_of(R"({"version":"0.2.0","pub_date":"yesterday","url":"u","signature":"s"})")}),
       kUpdateServiceUnavailable, false, false},
      {"platforms without a Windows entry",
       manifest_answer(
           {200,
            bytes_of(
                R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})")}),
       kUpdateServiceUnavailable, false, false},
      {"manifest past the size bound",
       manifest_answer({200, bytes_of(R"({"version":"0.2.0","notes":")" +
                                      std::string(kMaxManifestBytes, 'n') + "\"}")}),
       kUpdateServiceUnavailable, false, false},
      {"untrusted host",
       [this] { offer("0.2.0", "https://elsewhere.test/desktop-updates/pilot/a_x64-setup.exe"); },
       kUpdateLocationNotTrusted, false, false},
      {"trusted location with a query",
       [this] { offer("0.2.0", std::string(kInstallerUrl) + "?"); }, kUpdateLocationNotTrusted,
       false, false},
      {"installer 404",
       [&] {
         // The offer supplies a good manifest; the next line then replaces only the installer's
         // answer.
         offer("0.2.0", kOther);
         app.updates.answer(kOther, {404, {}});
       },
       kUpdateDownloadFailed, false, true},
      {"transfer broken",
       [&] {
         offer("0.2.0", kOther);
         app.updates.answer(kOther, {std::unexpected(platform::Error{"reset"})});
       },
       kUpdateDownloadFailed, false, true},
      {"altered installer",
       [&] {
         offer("0.2.0", kOther);
         auto altered = bytes_of(installer);
         altered.at(3) ^= 1;
         app.updates.answer(kOther, {200, altered});
       },
       kUpdateDownloadFailed, false, true},
      {"signed with another key",
       [&] {
         // Set before the offer, which writes the signature into the manifest.
         signature = signature_of("demo-installer.other-key.minisig");
         offer("0.2.0");
       },
       kUpdateDownloadFailed, false, true},
      // The old installer, as the channel once signed it, offered again as a newer version.
      {"old installer under its own name",
       [&] {
         // The URL and the signature fixture name the same 0.1.0 file while the manifest says
         // 0.2.0, so agreement between those two names is not enough: the offered version counts
         // as well.
         signature = signature_of("Morvane_0.1.0_x64-setup.exe.minisig");
         offer("0.2.0", kPilot + "0.1.0/Morvane_0.1.0_x64-setup.exe");
       },
       kUpdateDownloadFailed, false, true},
      {"old installer under the new name",
       [&] {
         // The reverse case: the URL now carries the offered version, but the signature still
         // belongs to the 0.1.0 name.
         signature = signature_of("Morvane_0.1.0_x64-setup.exe.minisig");
         offer("0.2.0");
       },
       kUpdateDownloadFailed, false, true},
      {"signature naming another file",
       [&] {
         signature = signature_of("demo-installer.bin.minisig");
         offer("0.2.0");
       },
       kUpdateDownloadFailed, false, true},
      {"signature naming two files",
       [&] {
         signature = signature_of("demo-installer.two-names.minisig");
         offer("0.2.0");
       },
       kUpdateDownloadFailed, false, true},
      {"installer past the size bound",
       [&] {
         offer("0.2.0");
         // One byte below the real size, the largest bound that must still refuse it.
         channel.max_installer_bytes = installer.size() - 1;
       },
       kUpdateDownloadFailed, false, true},
      // Escapes a server could decode after the URL was judged, and characters the parser
      // would quietly repair: refused before any download.
      {"escaped dot segment", [&] { offer("0.2.0", kPilot + "%2e%2e/pilot/M_x64-setup.exe"); },
       kUpdateLocationNotTrusted, false, false},
      {"escaped slash", [&] { offer("0.2.0", kPilot + "..%2fM_x64-setup.exe"); },
       kUpdateLocationNotTrusted, false, false},
      {"escaped backslash", [&] { offer("0.2.0", kPilot + "..%5CM_x64-setup.exe"); },
       kUpdateLocationNotTrusted, false, false},
      // JSON escapes: the manifest's text holds a backslash and a tab.
      {"backslash", [&] { offer("0.2.0", kPilot + "old\\\\..\\\\M_x64-setup.exe"); },
       kUpdateLocationNotTrusted, false, false},
      {"tab", [&] { offer("0.2.0", kPilot + "M_x64-\\tsetup.exe"); }, kUpdateLocationNotTrusted,
       false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    app.updates.clear();
    // Scripts change the signature and the channel in place, so both are restored before each row;
    // otherwise the other-key signature would carry over into the rows after it.
    signature = signature_of("Morvane_0.2.0_x64-setup.exe.minisig");
    channel = windows_channel();
    row.script();
    const auto result = run_update_check(app, channel);
    EXPECT_EQ(result.has_value(), row.ok);
    if (!result) {
      // A failed pass returns the same text that it leaves in the status.
      EXPECT_EQ(result.error(), row.status);
    }
    EXPECT_EQ(status(), row.status);
    EXPECT_FALSE(held());
    EXPECT_FALSE(checking());
    const auto urls = urls_requested();
    // Ends the test before front() is called on an empty list, which would be undefined.
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(urls.front(), kManifestUrl);
    EXPECT_EQ(urls.size(), row.installer_requested ? 2u : 1u);
  }
}

TEST_F(UpdateCheck, ANewerSignedVersionIsDownloadedVerifiedAndHeld) {
  offer("0.2.0");
  ASSERT_TRUE(check());
  EXPECT_EQ(status(),
            "Version 0.2.0 downloaded and verified. Save your work, then restart to update.");
  EXPECT_FALSE(checking());
  {
    // The braces around this guard release it before the passes further down, which need
    // pending_update for their entry test.
    auto pending = state->pending_update.lock();
    ASSERT_TRUE(pending->has_value());
    EXPECT_EQ((*pending)->update.version, "0.2.0");
    EXPECT_EQ((*pending)->update.download_url, kInstallerUrl);
    const auto held_bytes = (*pending)->installer.bytes();
    EXPECT_EQ(std::string(held_bytes.begin(), held_bytes.end()), installer);
  }
  // The manifest is bounded as a whole by the request time-out; the installer by silence, and as
  // a whole only by a bound generous enough for a slow but live line.
  const auto requests = app.updates.requests_made();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].accept, "application/json");
  EXPECT_EQ(requests[0].total_timeout, std::chrono::seconds(30));
  EXPECT_EQ(requests[0].idle_timeout.count(), 0);
  EXPECT_EQ(requests[1].accept, "application/octet-stream");
  EXPECT_EQ(requests[1].total_timeout, std::chrono::minutes(30));
  EXPECT_EQ(requests[1].idle_timeout, std::chrono::seconds(30));

  // Held: later passes end at their entry test, ask nothing and leave the text naming it.
  app.updates.clear();
  // A pass with nothing left to do still counts as a success, so callers see no error.
  EXPECT_TRUE(check());
  EXPECT_TRUE(app.updates.requests_made().empty());
  EXPECT_EQ(status(), verified_status("0.2.0"));
}

TEST_F(UpdateCheck, WhatIsRequestedIsTheUrlAsJudged) {
  // Written with capitals, the default port and a dot segment: judged in its parsed form, and
  // fetched in that form too.
  offer("0.2.0",
        "HTTPS://WORKSPACE.morvane.test:443/desktop-updates/pilot/old/../"
        "Morvane_0.2.0_x64-setup.exe");
  // The parsed form: scheme and host in lower case, port 443 dropped as the default for https, and
  // old/../ resolved away.
  const std::string judged = kPilot + "Morvane_0.2.0_x64-setup.exe";
  // offer scripted the installer only under the spelling it was given, so the parsed form needs an
  // answer of its own. A request for the raw spelling would show up in the list compared below.
  app.updates.answer(judged, {200, bytes_of(installer)});
  ASSERT_TRUE(check());
  EXPECT_EQ(urls_requested(), (std::vector<std::string>{std::string(kManifestUrl), judged}));
  EXPECT_EQ((*state->pending_update.lock())->update.download_url, judged);
}

TEST_F(UpdateCheck, ASignatureNamingNoFileIsJudgedByItsBytesAlone) {
  // A wrong file name or a second one is refused in the outcome table, but a missing name is
  // accepted: there is nothing to compare, and the bytes still have to verify.
  signature = signature_of("demo-installer.no-name.minisig");
  offer("0.2.0");
  ASSERT_TRUE(check());
  EXPECT_TRUE(held());
}

TEST_F(UpdateCheck, AnInstallerPastTheSizeBoundIsRefusedAsSoonAsItPassesIt) {
  auto channel = windows_channel();
  // The default bound is 512 MiB, or 536,870,912 bytes; it is lowered next so that a small body
  // can pass it.
  EXPECT_EQ(channel.max_installer_bytes, std::size_t{512} * 1024 * 1024);
  channel.max_installer_bytes = 1000;
  offer("0.2.0");
  // Replaces the installer just offered with 100,000 bytes in chunks of 100, so reading all of it
  // would take 1000 chunks.
  app.updates.answer(std::string(kInstallerUrl), {200, std::vector<std::uint8_t>(100'000), 100});
  std::size_t handed = 0;
  app.updates.before_chunk = [&](const platform::HttpRequest&, std::size_t so_far) {
    // Keeps the count from the latest chunk offered. Chunks start at 0, 100, 200 and so on; the
    // eleventh starts at 1000 and would bring the total to 1100, past the bound, so no twelfth may
    // follow and 1000 is the last value stored.
    handed = so_far;
  };
  const auto result = run_update_check(app, channel);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kUpdateDownloadFailed);
  EXPECT_EQ(status(), kUpdateDownloadFailed);
  EXPECT_FALSE(held());
  // The chunk that took it past 1000 bytes was the last one offered.
  EXPECT_EQ(handed, 1000u);

  // Exactly at the bound is not past it.
  channel.max_installer_bytes = installer.size();
  // Offers the small installer again in place of the 100,000 bytes, now with the bound equal to
  // its size.
  offer("0.2.0");
  EXPECT_TRUE(run_update_check(app, channel));
  EXPECT_TRUE(held());
}

TEST_F(UpdateCheck, AnInstallerTrickledPastTheTransferLimitFails) {
  struct Row {
    const char* name;
    std::chrono::seconds per_byte;
    bool ok;
  };
  // 55 bytes: one every 25 s takes 22 min 55 s; one every 40 s takes 36 min 40 s.
  const Row rows[] = {
      {"within 30 minutes", std::chrono::seconds(25), true},
      {"past 30 minutes", std::chrono::seconds(40), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts at the epoch, from which the elapsed time is measured below, and with
    // nothing held: an update left by the first row would end the second pass before any request.
    app.time.set({});
    *state->pending_update.lock() = std::nullopt;
    app.updates.clear();
    offer("0.2.0");
    app.updates.answer(std::string(kInstallerUrl), {200, bytes_of(installer), 1});
    app.updates.before_chunk = [&](const platform::HttpRequest& request, std::size_t) {
      // Time moves one step for each one-byte chunk of the installer only. Moving it during the
      // manifest request as well would count against that request's own 30 s limit.
      if (request.url == kInstallerUrl) app.time.set(app.time.now() + row.per_byte);
    };
    const auto result = check();
    EXPECT_EQ(result.has_value(), row.ok);
    EXPECT_EQ(held(), row.ok);
    // Forty-five steps of 40 s make exactly 30 minutes and the next one 30 min 40 s, so a ceiling
    // of 31 minutes leaves room for one step past the limit but not for two.
    if (!row.ok) {
      EXPECT_EQ(status(), kUpdateDownloadFailed);
      // Refused at the first byte past the limit, not after the whole installer.
      EXPECT_LT(app.time.now() - std::chrono::system_clock::time_point{}, std::chrono::minutes(31));
    }
  }
}

TEST_F(UpdateCheck, TheLinuxProgramTakesItsPackageAndNothingElse) {
  const std::string deb = kPilot + "0.2.0/morvane-desktop_0.2.0_amd64.deb";
  const std::string exe = kInstallerUrl;
  const std::string deb_signature = signature_of("morvane-desktop_0.2.0_amd64.deb.minisig");
  // Kept in a named string because the rows hold only a view of it; a temporary would leave those
  // views dangling.
  const std::string verified = verified_status("0.2.0");
  const auto entry = [](std::string_view url, std::string_view sig) {
    return R"({"url":")" + std::string(url) + R"(","signature":")" + std::string(sig) + R"("})";
  };
  // Builds the per-platform form, which has no url or signature at the top level. The entries are
  // raw JSON text, so a caller joining two supplies the comma.
  const auto per_platform = [](std::string_view version, std::string_view entries) {
    return R"({"version":")" + std::string(version) + R"(","platforms":{)" + std::string(entries) +
           "}}";
  };
  struct Row {
    const char* name;
    std::string manifest;
    std::string_view status;
    std::string fetched;  // empty: nothing but the manifest
  };
  // An offer with nothing for Linux means up to date, not an error. In the single form the URL has
  // to look like the package before its location is judged, so the setup program and the bare word
  // setup are passed over while a package on another host is refused. An explicit Linux entry gets
  // no such leniency: a setup program there is an untrusted location.
  const Row rows[] = {
      {"both programs offered",
       per_platform("0.2.0", R"("windows-x86_64-nsis":)" + entry(exe, signature) +
                                 R"(,"linux-x86_64-deb":)" + entry(deb, deb_signature)),
       verified, deb},
      {"the plain Linux entry",
       per_platform("0.2.0", R"("linux-x86_64":)" + entry(deb, deb_signature)), verified, deb},
      {"only the Windows program offered",
       per_platform("0.2.0", R"("windows-x86_64-nsis":)" + entry(exe, signature)), kStatusUpToDate,
       ""},
      {"no entry at all", per_platform("0.2.0", ""), kStatusUpToDate, ""},
      {"single form naming the Windows program", manifest("0.2.0", exe, signature), kStatusUpToDate,
       ""},
      {"single form naming no URL at all", manifest("0.2.0", "setup", signature), kStatusUpToDate,
       ""},
      {"single form naming the package", manifest("0.2.0", deb, deb_signature), verified, deb},
      {"single form naming the package elsewhere",
       manifest("0.2.0", "https://elsewhere.test/desktop-updates/pilot/m_0.2.0_amd64.deb",
                deb_signature),
       kUpdateLocationNotTrusted, ""},
      {"the Windows setup program under the Linux entry",
       per_platform("0.2.0", R"("linux-x86_64-deb":)" + entry(exe, signature)),
       kUpdateLocationNotTrusted, ""},
      {"the package signed under another version's name",
       per_platform("0.3.0", R"("linux-x86_64-deb":)" +
                                 entry(kPilot + "morvane-desktop_0.3.0_amd64.deb", deb_signature)),
       kUpdateDownloadFailed, kPilot + "morvane-desktop_0.3.0_amd64.deb"},
  };
  auto channel = pilot_channel(app);
  // Set by hand so that these rows run the same on a Windows build.
  channel.installers = kLinuxInstallers;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    app.updates.clear();
    *state->pending_update.lock() = std::nullopt;
    app.updates.answer(std::string(kManifestUrl), {200, bytes_of(row.manifest)});
    // Each URL a row could lead to gets an answer whether or not it should be fetched, so a wrong
    // choice shows up as an unexpected request rather than as a failed download.
    app.updates.answer(deb, {200, bytes_of(installer)});
    app.updates.answer(exe, {200, bytes_of(installer)});
    app.updates.answer(kPilot + "morvane-desktop_0.3.0_amd64.deb", {200, bytes_of(installer)});
    (void)run_update_check(app, channel);
    EXPECT_EQ(status(), row.status);
    std::vector<std::string> expected{std::string(kManifestUrl)};
    if (!row.fetched.empty()) expected.push_back(row.fetched);
    EXPECT_EQ(urls_requested(), expected);
    // An update is expected to be held in just those rows whose status is the verified text.
    EXPECT_EQ(held(), row.status == verified);
  }
}

TEST_F(UpdateCheck, ThisBuildReadsTheEntriesOfItsOwnPlatform) {
  // The expected set follows the platform name of the build, so the same test holds on either one.
  EXPECT_EQ(pilot_channel(app).installers.entries, identity::build::kInstallerPlatform == "windows"
                                                       ? kWindowsInstallers.entries
                                                       : kLinuxInstallers.entries);
}

TEST_F(UpdateCheck, ThePlatformsEntryIsUsedOverTopLevelOnes) {
  // Three places name an installer: the top level, windows-x86_64 and windows-x86_64-nsis. Only
  // the last has a usable signature and a scripted download, so choosing another would change the
  // requested URLs and leave nothing held.
  const std::string body =
      R"({"version":"0.2.0","url":"https://workspace.morvane.test/desktop-updates/pilot/top_x64-setup.exe","signature":"x",)"
      R"("platforms":{"windows-x86_64":{"url":"https://workspace.morvane.test/desktop-updates/pilot/plain_x64-setup.exe","signature":"x"},)"
      R"("windows-x86_64-nsis":{"url":")" +
      std::string(kInstallerUrl) + R"(","signature":")" + signature + R"("}}})";
  app.updates.answer(std::string(kManifestUrl), {200, bytes_of(body)});
  app.updates.answer(std::string(kInstallerUrl), {200, bytes_of(installer)});
  ASSERT_TRUE(check());
  EXPECT_EQ(urls_requested(),
            (std::vector<std::string>{std::string(kManifestUrl), std::string(kInstallerUrl)}));
  EXPECT_TRUE(held());
}

TEST_F(UpdateCheck, SettingsThatCannotMakeAnUpdaterAskNothing) {
  struct Row {
    const char* name;
    std::function<void(Channel&)> change;
    std::string_view status;
  };
  // A channel address that is not an https URL is a configuration error, while an unreadable key
  // or running version makes the updater unavailable. The version 1.0 is unreadable because
  // semantic versioning needs three numbers.
  const Row rows[] = {
      {"plain HTTP channel",
       [](Channel& c) {
         c.manifest_url = "http://workspace.morvane.test/desktop-updates/pilot.json";
       },
       kInvalidUpdateConfiguration},
      {"channel that is no URL", [](Channel& c) { c.manifest_url = "pilot.json"; },
       kInvalidUpdateConfiguration},
      {"public key that is not one",
       [](Channel& c) { c.public_key = parse_public_key_base64("bm90IGEga2V5"); },
       kUpdaterUnavailable},
      {"empty public key", [](Channel& c) { c.public_key = parse_public_key_base64(""); },
       kUpdaterUnavailable},
      {"running version unreadable", [](Channel& c) { c.running_version = "1.0"; },
       kUpdaterUnavailable},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    app.updates.clear();
    // A complete offer is in place, so a pass that got beyond its settings would leave requests
    // behind.
    offer("0.2.0");
    auto channel = windows_channel();
    row.change(channel);
    const auto result = run_update_check(app, channel);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), row.status);
    EXPECT_EQ(status(), row.status);
    EXPECT_FALSE(checking());
    EXPECT_TRUE(app.updates.requests_made().empty());
  }
}

// The pilot channel's key is the one start-up read, not the build's text read again.
TEST_F(UpdateCheck, APassJudgesWithTheKeyStartUpRead) {
  offer("0.2.0");
  // Replaces the settings the app manages with ones whose key cannot be read. The pass below is
  // given no channel, so it has to build its own from them.
  app.manage(std::make_shared<UpdaterSettings>(read_updater_settings("bm90IGEga2V5", "passive")));
  const auto result = run_update_check(app);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kUpdaterUnavailable);
  EXPECT_TRUE(app.updates.requests_made().empty());
}

TEST_F(UpdateCheck, APassThatFindsAnotherRunningReturnsAtOnceAndChangesNothing) {
  offer("0.2.0");
  // The outer optional tells a check that never ran from one that ran and returned a result.
  std::optional<std::expected<void, std::string>> inner;
  std::string status_seen;
  app.updates.while_requesting = [&](const platform::HttpRequest& request) {
    // Lets the manifest request go by and acts while the installer is being requested, when the
    // status already says downloading. Testing inner keeps it to one manual check.
    if (request.url != kInstallerUrl || inner) return;
    // A manual check while the automatic pass downloads.
    inner = check();
    status_seen = status();
  };
  ASSERT_TRUE(check());
  ASSERT_TRUE(inner.has_value());
  EXPECT_TRUE(*inner);
  EXPECT_EQ(status_seen, kStatusDownloading);
  // Both requests belong to the outer pass: its manifest and its installer.
  EXPECT_EQ(urls_requested().size(), 2u);
  EXPECT_TRUE(held());
}

TEST_F(UpdateCheck, PassesOnOtherThreadsDuringAPassReturnAtOnceWithoutARequest) {
  app.updates.answer(std::string(kManifestUrl), {204, {}});
  constexpr std::ptrdiff_t kOthers = 3;
  test_support::Latch in_flight(1);
  test_support::Latch others_done(kOthers);
  // The first pass stays inside its request until every other pass has returned: were they to
  // wait for it instead of returning, this would never end.
  app.updates.while_requesting = [&](const platform::HttpRequest&) {
    // Reports that the first pass is inside its request, then keeps it there until the others have
    // returned.
    in_flight.count_down();
    others_done.wait();
  };
  std::expected<void, std::string> first;
  std::vector<std::expected<void, std::string>> others(kOthers);
  {
    // Declared before the other threads so that it is joined after them at the closing brace. The
    // results are read only once both joins are done, so they need no lock.
    std::jthread running([&] { first = check(); });
    // The others may start only once the first pass is under way. If one of them got in first, it
    // would wait in the hook for a count that includes its own return.
    in_flight.wait();
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < others.size(); ++i) {
      // The index is captured by value because the loop goes on changing it; each thread then
      // writes to its own element.
      threads.emplace_back([&, i] {
        others[i] = check();
        others_done.count_down();
      });
    }
  }
  EXPECT_TRUE(first);
  for (const auto& result : others) EXPECT_TRUE(result);
  EXPECT_EQ(app.updates.requests_made().size(), 1u);
  EXPECT_FALSE(checking());
  EXPECT_EQ(status(), kStatusUpToDate);
}

TEST_F(UpdateCheck, AFailedPassLetsTheNextOneRun) {
  app.updates.answer(std::string(kManifestUrl), {500, {}});
  EXPECT_FALSE(check());
  // Replaces the 500 answer with a good offer. The next pass can run only if the failed one
  // cleared the checking flag on its way out.
  offer("0.2.0");
  EXPECT_TRUE(check());
  EXPECT_TRUE(held());
}

TEST_F(UpdateCheck, TheTaskChecksAtOnceThenSixHoursAfterEachPassEnds) {
  app.updates.answer(std::string(kManifestUrl), {204, {}});
  // Counted first because start-up may have set timers of its own; only the one added by the task
  // is judged.
  std::size_t timers_before = app.tasks.timers().size();
  app.tasks.spawn([this] { update_task(app); });
  // Runs the task through its first pass up to the point where it waits on its timer, so no real
  // time goes by.
  app.tasks.run_all();
  EXPECT_EQ(app.updates.requests_made().size(), 1u);
  EXPECT_EQ(status(), kStatusUpToDate);
  auto timers = app.tasks.timers();
  ASSERT_EQ(timers.size(), timers_before + 1);
  // Six hours is 6 × 3600 = 21600 s, compared in milliseconds. The size check above makes sure
  // that the last timer is the one just added.
  EXPECT_EQ(timers.back(), std::chrono::milliseconds(std::chrono::seconds(21600)));
}

}  // namespace
}  // namespace morvane::updates
