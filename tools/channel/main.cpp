// morvane-channel: makes the pilot update channel of a release, or judges one, as every build of
// Morvane Desktop would. See docs/updates.md.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.hpp"
#include "channel.hpp"
#include "secret_key.hpp"

namespace {

namespace fs = std::filesystem;
using morvane::channel::Bytes;

// Exit status for a refusal, a file that cannot be read or written, and an exception. Wrong
// arguments give kUsage, so a script can tell the two apart.
constexpr int kRefused = 1;
constexpr int kUsage = 2;
// Has to agree with the folder of the same name in channel.cpp: make writes files by paths with
// that one cut off, and check cuts off this one to find them again.
constexpr std::string_view kChannelFolder = "/desktop-updates/";

constexpr std::string_view kUsageText = R"(Usage:
  morvane-channel make --origin https://HOST --public-key FILE.pub --secret-key FILE.key
                       --version VERSION --installed VERSION
                       --windows Morvane_VERSION_x64-setup.exe
                       [--linux morvane-desktop_VERSION_amd64.deb]
                       [--notes TEXT] [--date RFC3339] [--base-url URL] [--demo] --out FOLDER
  morvane-channel check --origin https://HOST --public-key FILE.pub --installed VERSION
                        [--demo] FOLDER
  morvane-channel sign --secret-key FILE.key [--name NAME] FILE

make     signs each installer with the trusted comment Morvane Desktop requires (minisign's
         default, naming the file), writes FOLDER/pilot.json and the installers under
         FOLDER/pilot/, and first judges the channel as every build would: nothing is written
         when any build would refuse it. FOLDER is what the workspace origin serves as
         /desktop-updates/.
check    judges a channel already made (FOLDER/pilot.json and the files it names).
sign     writes a signature of FILE as a channel's, under NAME (FILE's own name if not given),
         on the standard output; it judges nothing.

--public-key-base64 TEXT may stand for --public-key: the key as the build's
MORVANE_UPDATE_PUBKEY holds it. A secret key kept under a password reads the password from the
standard input. --installed is the version in use the channel must be newer than. --demo allows
the demo channel's key, which a release build refuses.
)";

// The raw command line, with values keyed by option name including the dashes. The command is kept
// as typed and is judged only in main.
struct Options {
  std::string command;
  std::map<std::string, std::string, std::less<>> values;
  std::vector<std::string> operands;
  bool demo = false;
};

// One list serves all the commands, so an option that a command does not read is accepted and
// ignored, as --notes is by sign.
const std::vector<std::string_view> kValueOptions{
    "--origin",  "--public-key", "--public-key-base64", "--secret-key",
    "--version", "--installed",  "--windows",           "--linux",
    "--notes",   "--date",       "--base-url",          "--out",
    "--name"};

// Gives nullopt for a missing command, an unknown option, a repeated option or one without its
// value. The loop starts after the command, so "--help" works only in the command's place; "make
// --help" ends as a usage error.
std::optional<Options> parse_options(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  Options options{argv[1], {}, {}, false};
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--demo") {
      options.demo = true;
    } else if (std::find(kValueOptions.begin(), kValueOptions.end(), arg) != kValueOptions.end()) {
      if (i + 1 >= argc || options.values.contains(arg)) return std::nullopt;
      // Takes the next argument whatever it looks like and steps past it: in "--notes --demo" the
      // notes are "--demo" and the demo switch stays off.
      options.values.emplace(arg, argv[++i]);
    } else if (arg.starts_with("--")) {
      return std::nullopt;
    } else {
      options.operands.emplace_back(arg);
    }
  }
  return options;
}

// Writes to the standard error and returns the exit status, so that callers can report and leave
// in one statement. Help that was asked for goes to the standard output from main instead.
int usage(std::string_view problem = {}) {
  if (!problem.empty()) std::cerr << "morvane-channel: " << problem << "\n";
  std::cerr << kUsageText;
  return kUsage;
}

int refuse(std::string_view reason) {
  std::cerr << "morvane-channel: refused: " << reason << "\n";
  return kRefused;
}

std::optional<Bytes> read_file(const fs::path& path) {
  std::error_code error;
  // Turns away directories, which some systems let a stream open, and reports a missing path as
  // false through the error code without throwing.
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Stream buffer iterators copy every byte, whitespace included. The extra parentheses keep the
  // line from being read as a function declaration.
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<std::string> read_text(const fs::path& path) {
  const auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

bool write_file(const fs::path& path, const Bytes& bytes) {
  std::error_code error;
  // The error is not looked at here: if the folder could not be made, opening the file fails and
  // the final test reports it. A folder that already exists is no error.
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a full disk may show only now. The state has to be
  // tested after this, not after write.
  out.close();
  return !out.fail();
}

// Keeps what is typed on a terminal from showing while it is alive.
class NoEcho {
 public:
#ifdef _WIN32
  NoEcho() : input_(GetStdHandle(STD_INPUT_HANDLE)) {
    // GetConsoleMode fails when the input is a file or a pipe; active_ then stays false, and the
    // destructor leaves the mode alone.
    active_ = GetConsoleMode(input_, &saved_) != 0 &&
              SetConsoleMode(input_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
  }
  ~NoEcho() {
    if (active_) SetConsoleMode(input_, saved_);
  }
#else
  NoEcho() {
    // Piped input is not a terminal, so there is nothing to silence and no settings are saved. The
    // saved copy must be complete, because the destructor puts it back as a whole.
    active_ = isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved_) == 0;
    if (!active_) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards input typed but not yet read, so keys pressed before the prompt do
    // not become part of the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  ~NoEcho() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
#endif
  // Not copyable, because a copy would turn the echo back on when it ended, while the first object
  // was still in use.
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;
  // True when the input is a terminal; read_password uses it to leave out the prompt for piped
  // input.
  [[nodiscard]] bool active() const {
    return active_;
  }

 private:
#ifdef _WIN32
  HANDLE input_;
  DWORD saved_ = 0;
#else
  termios saved_{};
#endif
  bool active_ = false;
};

// The password of a protected key: one line of the standard input, not echoed on a terminal.
std::string read_password() {
  std::string password;
  {
    // The inner block ends the object's life right after the line is read, so the echo is back
    // before the password is used, even if reading throws.
    const NoEcho quiet;
    // The prompt goes to the standard error because sign writes its signature to the standard
    // output, which may be redirected to a file.
    if (quiet.active()) std::cerr << "Password: " << std::flush;
    std::getline(std::cin, password);
    // The Enter key was not echoed either, so the line is ended here by hand.
    if (quiet.active()) std::cerr << "\n";
  }
  // getline removes only the line feed; input piped with Windows line ends would leave a carriage
  // return in the password and make it wrong.
  if (password.ends_with('\r')) password.pop_back();
  return password;
}

std::expected<morvane::channel::SecretKey, std::string> load_secret_key(const std::string& path) {
  const auto text = read_text(path);
  if (!text) return std::unexpected("cannot read the secret key " + path);
  std::optional<std::string> password;
  // Asks only when the key file says it is protected. For a plain key the password stays nullopt,
  // which is different from an empty password, and the standard input is not touched.
  if (morvane::channel::is_password_protected(*text)) password = read_password();
  auto key = morvane::channel::parse_secret_key(*text, password);
  if (!key) {
    return std::unexpected("the secret key " + path + " " +
                           std::string(morvane::channel::describe(key.error())));
  }
  return *key;
}

std::expected<std::string, std::string> public_key_of(const Options& options) {
  const auto file = options.values.find("--public-key");
  const auto text = options.values.find("--public-key-base64");
  // The two tests are equal when both options are missing and also when both are given, so exactly
  // one of them gets through.
  if ((file == options.values.end()) == (text == options.values.end())) {
    return std::unexpected("give one of --public-key and --public-key-base64");
  }
  if (text != options.values.end()) return text->second;
  const auto bytes = read_file(file->second);
  if (!bytes) return std::unexpected("cannot read the public key " + file->second);
  // Encodes the whole file, not just its key line, because audience_key expects the base64 of a
  // complete minisign public-key file.
  return morvane::channel::to_base64(std::span<const std::uint8_t>(*bytes));
}

std::string now_rfc3339() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  // The Windows function takes the result first and the time second, the reverse of gmtime_r
  // below.
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  // The format gives 20 characters for a four-digit year, plus the closing NUL. The "Z" is written
  // literally and is true because the time was broken down as UTC.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// An option given as an empty text yields an empty string, not nullopt, so the defaults that
// callers add with value_or apply only when it was left out.
std::optional<std::string> value(const Options& options, std::string_view name) {
  const auto found = options.values.find(name);
  if (found == options.values.end()) return std::nullopt;
  return found->second;
}

// Checks only that the options are present. Whether the origin, key and version are well formed is
// left to check_channel and make_channel, so those mistakes exit as refusals and not as usage
// errors.
std::expected<morvane::channel::Audience, std::string> audience_of(const Options& options) {
  const auto origin = value(options, "--origin");
  const auto installed = value(options, "--installed");
  if (!origin || !installed) return std::unexpected("--origin and --installed are required");
  auto key = public_key_of(options);
  if (!key) return std::unexpected(key.error());
  return morvane::channel::Audience{*origin, *key, *installed, options.demo};
}

// Has three outcomes: an error when the file cannot be read, an empty optional when the option was
// not given, and the installer otherwise. Callers must test the outer result first.
std::expected<std::optional<morvane::channel::Installer>, std::string> installer_of(
    const Options& options, std::string_view name) {
  const auto path = value(options, name);
  if (!path) return std::nullopt;
  auto bytes = read_file(*path);
  if (!bytes) return std::unexpected("cannot read the installer " + *path);
  // Only the last part of the path is kept, as this becomes the published and signed name:
  // "build/setup.exe" is published as "setup.exe".
  return morvane::channel::Installer{fs::path(*path).filename().string(), std::move(*bytes)};
}

int make(const Options& options) {
  const auto out = value(options, "--out");
  const auto version = value(options, "--version");
  const auto secret = value(options, "--secret-key");
  if (!out || !version || !secret || !options.operands.empty()) {
    return usage("make needs --out, --version and --secret-key, and takes no operand");
  }
  const auto audience = audience_of(options);
  if (!audience) return usage(audience.error());
  // A missing --windows passes here as an empty optional; make_channel is what refuses it, with
  // the reason.
  const auto windows = installer_of(options, "--windows");
  if (!windows) return refuse(windows.error());
  const auto linux_package = installer_of(options, "--linux");
  if (!linux_package) return refuse(linux_package.error());
  // Loaded after the installers, so that no one is asked for a password when a file turns out to
  // be unreadable.
  const auto key = load_secret_key(*secret);
  if (!key) return refuse(key.error());

  const morvane::channel::Release release{*version,
                                          value(options, "--notes").value_or(""),
                                          value(options, "--date").value_or(now_rfc3339()),
                                          value(options, "--base-url").value_or(""),
                                          *windows,
                                          *linux_package};
  const auto channel = morvane::channel::make_channel(
      release, *key, *audience, static_cast<std::int64_t>(std::time(nullptr)));
  if (!channel) return refuse(channel.error());

  // The installers first and the manifest last, replaced whole: a server never offers a
  // manifest whose files are not there yet.
  const fs::path folder(*out);
  // A failure part of the way leaves the files already written in place but returns before
  // pilot.json is touched, so an earlier manifest stays as it was.
  for (const auto& file : channel->files) {
    if (!write_file(folder / file.path, file.bytes)) {
      std::cerr << "morvane-channel: cannot write " << (folder / file.path).string() << "\n";
      return kRefused;
    }
  }
  if (!morvane::base::replace_file(folder / "pilot.json", channel->manifest)) {
    std::cerr << "morvane-channel: cannot write " << (folder / "pilot.json").string() << "\n";
    return kRefused;
  }
  std::cout << "Wrote " << (folder / "pilot.json").string() << ": version " << *version
            << ", which every build takes over " << audience->installed_version << ".\n";
  return 0;
}

int check(const Options& options) {
  if (options.operands.size() != 1) return usage("check takes one FOLDER");
  const auto audience = audience_of(options);
  if (!audience) return usage(audience.error());
  const fs::path folder(options.operands.front());
  const auto manifest = read_text(folder / "pilot.json");
  if (!manifest) return refuse("there is no " + (folder / "pilot.json").string());
  // The lookup serves installers from disk, turning "/desktop-updates/pilot/NAME" into
  // FOLDER/pilot/NAME. Signatures are taken from the manifest, so the ".minisig" files are not
  // read here.
  const auto verdict = morvane::channel::check_channel(
      *manifest,
      [&folder](std::string_view path) -> std::optional<Bytes> {
        if (!path.starts_with(kChannelFolder)) return std::nullopt;
        const fs::path relative(path.substr(kChannelFolder.size()));
        for (const auto& part : relative) {
          // The path comes from the manifest with its escapes decoded. One with a ".." part is
          // answered as a file the channel does not hold, rather than followed upwards.
          if (part == "..") return std::nullopt;
        }
        return read_file(folder / relative);
      },
      *audience);
  if (!verdict) return refuse(verdict.error());
  std::cout << "Every build takes this channel over " << audience->installed_version << ".\n";
  return 0;
}

// Writes nothing but the signature to the standard output, so it can be redirected straight into a
// file.
int sign(const Options& options) {
  const auto secret = value(options, "--secret-key");
  if (!secret || options.operands.size() != 1) return usage("sign needs --secret-key and one FILE");
  const auto bytes = read_file(options.operands.front());
  if (!bytes) return refuse("cannot read " + options.operands.front());
  const auto key = load_secret_key(*secret);
  if (!key) return refuse(key.error());
  const std::string name =
      value(options, "--name").value_or(fs::path(options.operands.front()).filename().string());
  // minisign's default comment is a single line with its fields separated by tabs, so either
  // character in the name would change how the comment is read.
  if (name.find_first_of("\t\n\r") != std::string::npos)
    return refuse("the name holds a tab or line break");
  std::cout << morvane::channel::sign_file(
      *key, *bytes,
      morvane::channel::channel_trusted_comment(static_cast<std::int64_t>(std::time(nullptr)),
                                                name));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Catches what the commands do not turn into refusals, such as a lack of memory or a manifest
  // text that is not UTF-8, and ends with a message and a status instead of a crash.
  try {
    const auto options = parse_options(argc, argv);
    if (!options) return usage();
    if (options->command == "--help" || options->command == "help") {
      std::cout << kUsageText;
      return 0;
    }
    if (options->command == "make") return make(*options);
    if (options->command == "check") return check(*options);
    if (options->command == "sign") return sign(*options);
    return usage("no command " + options->command);
  } catch (const std::exception& error) {
    std::cerr << "morvane-channel: " << error.what() << "\n";
    return kRefused;
  }
}
