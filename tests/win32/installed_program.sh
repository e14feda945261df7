#!/usr/bin/env bash
# The real setup program, installed silently in a prefix of its own: the program and the WebView2
# loader land in the user's program folder, and the installed program, started from there without
# a WebView2 runtime, shows the runtime's dialog and ends with a failure status after OK.
#   installed_program.sh WINE_RUN PREFIX SETUP.exe PROGRAM_TEST.exe
set -euo pipefail
wine_run=$1 prefix=$2 setup=$3 program_test=$4

bash "$wine_run" "$prefix" "$setup" /S
folder=$(find "$prefix/drive_c/users" -maxdepth 4 -path '*/AppData/Local/Morvane' -type d | head -n 1)
if [ -z "$folder" ]; then
  echo "no program folder under the user's local application data" >&2
  exit 1
fi
for file in morvane-desktop.exe WebView2Loader.dll uninstall.exe; do
  if [ ! -f "$folder/$file" ]; then
    echo "the setup program did not install $file (in $folder: $(ls "$folder"))" >&2
    exit 1
  fi
done
# The dialog, then the icon, version and manifest read from the installed file: it is the program.
MORVANE_PROGRAM_UNDER_TEST='%LOCALAPPDATA%\Morvane\morvane-desktop.exe' \
  bash "$wine_run" "$prefix" "$program_test" \
  '--gtest_filter=MissingRuntime.ShowsTheDialogThenEndsWithAFailureStatus:Resources.*'
