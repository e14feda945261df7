// Command-line window onto the URL module, for differential testing against other URL parsers.
//
//   url_probe [MODE] [--json-lines]
//
// Reads one input per line on stdin and writes one JSON object per line on stdout.
// Without --json-lines a line is taken byte for byte (everything up to '\n', a '\r' included),
// which cannot express a newline inside an input. With --json-lines each line must be a JSON
// string literal ("http://a\tb/" etc.), so inputs with tabs, newlines, controls or non-ASCII text
// pass through exactly; a line that is not a JSON string yields {"error": "..."} and the probe
// exits with status 2 after the remaining lines.
//
// Modes:
//   parse (default)  {"href", "origin", "protocol", "username", "password", "host", "hostname",
//                    "port", "pathname", "search", "hash"} as the JavaScript URL getters format
//                    them, or {"failure": true}.
//   navigation       {"verdict": "load" | "external" | "drop"}: what the workspace window of
//                    this build does with a top-level navigation to the URL (load it, cancel it
//                    and hand it to the desktop, or cancel it).
//   external         {"external": true | false}: whether the desktop may be handed the URL.
//   trusted-download {"trusted": true | false}: whether the updater of this build may download an
//                    installer from the URL.

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/url/url.hpp"
#include "identity/identity.hpp"
#include "updates/trusted_url.hpp"
#include "workspace/navigation.hpp"

namespace {

using Json = nlohmann::ordered_json;

Json ParseMode(const std::string& input) {
  const auto url = morvane::base::url::parse(input);
  if (!url) return Json{{"failure", true}};
  const std::string port = url->port ? std::to_string(*url->port) : std::string();
  const std::string hostname = url->host.value_or("");
  const auto prefixed = [](char mark, const std::optional<std::string>& part) {
    return part && !part->empty() ? mark + *part : std::string();
  };
  return Json{
      {"href", url->href()},
      {"origin", url->origin()},
      {"protocol", url->scheme + ":"},
      {"username", url->username},
      {"password", url->password},
      {"host", port.empty() ? hostname : hostname + ":" + port},
      {"hostname", hostname},
      {"port", port},
      {"pathname", url->path},
      {"search", prefixed('?', url->query)},
      {"hash", prefixed('#', url->fragment)},
  };
}

Json NavigationMode(const std::string& input) {
  using morvane::workspace::Verdict;
  switch (morvane::workspace::workspace_navigation(input, morvane::identity::kWorkspaceOrigin)) {
    case Verdict::kLoad:
      return Json{{"verdict", "load"}};
    case Verdict::kExternal:
      return Json{{"verdict", "external"}};
    case Verdict::kDrop:
      break;
  }
  return Json{{"verdict", "drop"}};
}

Json ExternalMode(const std::string& input) {
  const auto url = morvane::base::url::parse(input);
  return Json{{"external", url.has_value() && morvane::workspace::is_external_link(*url)}};
}

Json TrustedDownloadMode(const std::string& input) {
  return Json{{"trusted", morvane::updates::is_trusted_download_url(
                              input, morvane::identity::kWorkspaceOrigin)}};
}

using ModeFn = Json (*)(const std::string&);

struct Mode {
  std::string_view name;
  ModeFn run;
};

constexpr Mode kModes[] = {
    {"parse", &ParseMode},
    {"navigation", &NavigationMode},
    {"external", &ExternalMode},
    {"trusted-download", &TrustedDownloadMode},
};

int Usage() {
  std::cerr << "usage: url_probe [MODE] [--json-lines]\nmodes:";
  for (const Mode& mode : kModes) std::cerr << ' ' << mode.name;
  std::cerr << '\n';
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Mode> mode;
  bool json_lines = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--json-lines") {
      json_lines = true;
      continue;
    }
    if (mode) return Usage();
    for (const Mode& candidate : kModes) {
      if (candidate.name == arg) mode = candidate;
    }
    if (!mode) return Usage();
  }
  const ModeFn run = mode ? mode->run : kModes[0].run;

  int status = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    Json out;
    if (json_lines) {
      const Json literal = Json::parse(line, nullptr, /*allow_exceptions=*/false);
      if (literal.is_string()) {
        out = run(literal.get<std::string>());
      } else {
        out = Json{{"error", "line is not a JSON string literal"}};
        status = 2;
      }
    } else {
      out = run(line);
    }
    // Replacing invalid UTF-8 keeps the output valid JSON even for raw byte inputs.
    std::cout << out.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
  }
  std::cout.flush();
  return status;
}
