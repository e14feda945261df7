#include "updates/install.hpp"

#include <algorithm>
#include <array>

#include "base/private_file.hpp"
#include "updates/settings.hpp"

namespace morvane::updates {
namespace {

using platform::InstallerKind;

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::ranges::equal(bytes.first(prefix.size()), prefix);
}

constexpr std::array<std::uint8_t, 8> kCompoundFile{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::array<std::uint8_t, 4> kElf{0x7F, 'E', 'L', 'F'};
// An "ar" archive whose first member is "debian-binary", as dpkg-deb writes every package.
constexpr std::string_view kDebianPackageText = "!<arch>\ndebian-binary";
const std::span<const std::uint8_t> kDebianPackage(
    reinterpret_cast<const std::uint8_t*>(kDebianPackageText.data()), kDebianPackageText.size());
// The three record markers an archive can begin with: a file entry, the end of an empty archive,
// and the mark of a spanned one.
constexpr std::array<std::array<std::uint8_t, 4>, 3> kZipStarts{
    {{'P', 'K', 3, 4}, {'P', 'K', 5, 6}, {'P', 'K', 7, 8}}};

}  // namespace

std::optional<InstallerKind> installer_kind(std::span<const std::uint8_t> installer) {
  if (starts_with(installer, std::array<std::uint8_t, 2>{'M', 'Z'})) {
    return InstallerKind::kWindowsExecutable;
  }
  if (starts_with(installer, kCompoundFile)) return InstallerKind::kWindowsInstallerPackage;
  for (const auto& marker : kZipStarts) {
    if (starts_with(installer, marker)) return InstallerKind::kZipArchive;
  }
  if (starts_with(installer, kDebianPackage)) return InstallerKind::kDebianPackage;
  if (starts_with(installer, kElf)) return InstallerKind::kElfExecutable;
  if (starts_with(installer, std::array<std::uint8_t, 2>{'#', '!'})) return InstallerKind::kScript;
  return std::nullopt;
}

std::expected<std::vector<std::string>, InstallError> installer_arguments(
    std::string_view install_mode, std::span<const std::string> own_arguments) {
  std::vector<std::string> args;
  const bool basic = install_mode == "basicUi";
  if (install_mode == "passive") {
    args.emplace_back("/P");
  } else if (install_mode == "quiet") {
    args.emplace_back("/S");
  } else if (!basic) {
    return std::unexpected(InstallError::kUnknownMode);
  }
  args.emplace_back("/UPDATE");
  if (!basic) args.emplace_back("/R");
  args.emplace_back("/ARGS");
  args.insert(args.end(), own_arguments.begin(), own_arguments.end());
  return args;
}

std::string_view installer_file_name(InstallerKind kind) {
  switch (kind) {
    case InstallerKind::kWindowsExecutable:
      return "morvane-update-setup.exe";
    case InstallerKind::kWindowsInstallerPackage:
      return "morvane-update.msi";
    case InstallerKind::kZipArchive:
      return "morvane-update.zip";
    case InstallerKind::kDebianPackage:
      // apt-get takes a file as a package only by its extension.
      return "morvane-update.deb";
    case InstallerKind::kElfExecutable:
    case InstallerKind::kScript:
      break;
  }
  return "morvane-update-setup";
}

std::expected<void, InstallError> install(platform::App& app, const state::PendingUpdate& update) {
  const auto bytes = update.installer.bytes();
  const auto kind = installer_kind(bytes);
  if (!kind) return std::unexpected(InstallError::kUnknownKind);
  const auto settings = app.state<UpdaterSettings>();
  // A package is installed by the system's package tool, which takes no installer flags; what it
  // is given is how to start the program again.
  std::expected<std::vector<std::string>, InstallError> args = app.arguments();
  if (*kind != InstallerKind::kDebianPackage) {
    args = installer_arguments(settings ? settings->install_mode : "", app.arguments());
  }
  if (!args) return std::unexpected(args.error());
  const bool runnable = *kind != InstallerKind::kZipArchive &&
                        *kind != InstallerKind::kWindowsInstallerPackage &&
                        *kind != InstallerKind::kDebianPackage;
  const auto file = base::write_private_file(installer_file_name(*kind), bytes, runnable);
  if (!file) return std::unexpected(InstallError::kNotWritten);
  if (!app.installer_starter().start(*kind, *file, *args)) {
    base::remove_private_file(*file);
    return std::unexpected(InstallError::kNotStarted);
  }
  // What an ordinary exit would do, done only once the installer runs: a start that fails leaves
  // the program running, still the one instance. The installer replaces the program before it
  // starts the new version, long after this process is gone.
  app.cleanup_before_exit();
  app.end_process(0);
  return {};
}

}  // namespace morvane::updates
