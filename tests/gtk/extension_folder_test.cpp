/*
 * Checks how the folder of the web extension is derived from the program's own path, for an
 * installed program and for one run from a build tree. Each test lays out a small tree in a
 * temporary folder and compares the whole resulting path. What tells the two cases apart is a
 * CMakeCache.txt next to the program.
 */
#include "backends/gtk/extension_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace morvane::backends::gtk {
namespace {

namespace fs = std::filesystem;

// The first path is taken from the program's folder once installed, the second is a folder name
// beside the program in a build tree.
constexpr ExtensionLayout kLayout{"../lib/x86_64-linux-gnu/morvane-desktop/webext",
                                  "morvane-webext"};

TEST(ExtensionFolder, InstalledProgramFindsItRelativeToItsOwnFolder) {
  test_support::TempDir root;
  const auto program = root.path() / "usr/bin/morvane-desktop";
  fs::create_directories(program.parent_path());
  // The ".." is folded away: usr/bin joined with ../lib gives usr/lib. The extension's folder is
  // not created here, so the answer does not depend on its existence.
  EXPECT_EQ(extension_folder(program, kLayout),
            root.path() / "usr/lib/x86_64-linux-gnu/morvane-desktop/webext");
  // The same tree moved elsewhere (another prefix, a staging folder) still finds its own.
  const auto moved = root.path() / "opt/staged/usr/bin/morvane-desktop";
  EXPECT_EQ(extension_folder(moved, kLayout),
            root.path() / "opt/staged/usr/lib/x86_64-linux-gnu/morvane-desktop/webext");
}

TEST(ExtensionFolder, BuildTreeProgramFindsTheBuildFolder) {
  test_support::TempDir root;
  const auto program = root.path() / "build/ci/morvane-desktop";
  fs::create_directories(program.parent_path() / "morvane-webext");
  // This file is the only difference from the installed case below, which has the same folder
  // beside the program and must not use it.
  test_support::write_file(program.parent_path() / "CMakeCache.txt", "# a build tree\n");
  EXPECT_EQ(extension_folder(program, kLayout), root.path() / "build/ci/morvane-webext");
}

TEST(ExtensionFolder, InstalledProgramIgnoresAFolderBesideIt) {
  test_support::TempDir root;
  const auto program = root.path() / "usr/bin/morvane-desktop";
  fs::create_directories(program.parent_path() / "morvane-webext");
  EXPECT_EQ(extension_folder(program, kLayout),
            root.path() / "usr/lib/x86_64-linux-gnu/morvane-desktop/webext");
}

TEST(ExtensionFolder, UnknownProgramGivesNoFolder) {
  // An empty program path must not turn into a path relative to the current folder.
  EXPECT_EQ(extension_folder({}, kLayout), fs::path());
}

TEST(ExtensionFolder, ThisBuildInstallsBelowItsLibraryFolderAndBuildsBesideTheProgram) {
  const auto layout = built_extension_layout();
  const fs::path from_bindir(layout.from_bindir);
  EXPECT_TRUE(from_bindir.is_relative()) << layout.from_bindir;
  EXPECT_TRUE(layout.from_bindir.starts_with("../")) << layout.from_bindir;
  EXPECT_TRUE(layout.from_bindir.ends_with("/morvane-desktop/webext")) << layout.from_bindir;
  EXPECT_EQ(layout.build_tree_folder, "morvane-webext");
}

}  // namespace
}  // namespace morvane::backends::gtk
