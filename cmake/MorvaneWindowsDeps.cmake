# The Windows build's libraries, as targets named like the Linux build's, so the core's CMake
# files link the same names on both. Nothing is fetched here: scripts/install-win-deps.sh (run by
# install-deps.sh) puts the cross-built libraries and the WebView2 SDK in MORVANE_WIN_DEPS, one
# folder per version; header-only libraries are Debian's own, each given its own folder.

set(MORVANE_WIN_DEPS "/var/cache/morvane-win-deps" CACHE PATH
    "Where scripts/install-win-deps.sh put the Windows build's libraries")

# libsodium and Brotli are built from the source packages of the versions Linux uses.
function(morvane_debian_version package out)
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
                  OUTPUT_VARIABLE version RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR version STREQUAL "")
    message(FATAL_ERROR "${package} is not installed: run scripts/install-deps.sh")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

function(morvane_win_dep_dir name version marker out)
  set(dir "${MORVANE_WIN_DEPS}/${name}-${version}")
  if(NOT EXISTS "${dir}/${marker}")
    message(FATAL_ERROR "${dir}/${marker} is missing: run scripts/install-deps.sh")
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

morvane_debian_version(libsodium-dev sodium_version)
morvane_win_dep_dir(libsodium "${sodium_version}" lib/libsodium.a sodium_dir)
add_library(PkgConfig::SODIUM STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::SODIUM PROPERTIES
  IMPORTED_LOCATION "${sodium_dir}/lib/libsodium.a"
  INTERFACE_INCLUDE_DIRECTORIES "${sodium_dir}/include"
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)

morvane_debian_version(libbrotli-dev brotli_version)
# Where a security update's source could not be had, the release it updates was built instead.
string(REGEX REPLACE "\\+deb.*$" "" brotli_base_version "${brotli_version}")
if(NOT EXISTS "${MORVANE_WIN_DEPS}/brotli-${brotli_version}" AND
   EXISTS "${MORVANE_WIN_DEPS}/brotli-${brotli_base_version}")
  set(brotli_version "${brotli_base_version}")
endif()
morvane_win_dep_dir(brotli "${brotli_version}" lib/libbrotlidec-static.a brotli_dir)
add_library(morvane_brotlicommon STATIC IMPORTED GLOBAL)
set_target_properties(morvane_brotlicommon PROPERTIES
  IMPORTED_LOCATION "${brotli_dir}/lib/libbrotlicommon-static.a")
add_library(PkgConfig::BROTLIDEC STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::BROTLIDEC PROPERTIES
  IMPORTED_LOCATION "${brotli_dir}/lib/libbrotlidec-static.a"
  INTERFACE_INCLUDE_DIRECTORIES "${brotli_dir}/include"
  INTERFACE_LINK_LIBRARIES morvane_brotlicommon)

# The WebView2 SDK at the pinned version: its headers, and the x64 loader DLL that ships beside
# the program. MinGW cannot link the SDK's static loader (an MSVC library), so the program loads
# WebView2Loader.dll.
file(READ "${PROJECT_SOURCE_DIR}/cmake/webview2-version.txt" webview2_version)
string(STRIP "${webview2_version}" webview2_version)
morvane_win_dep_dir(webview2 "${webview2_version}" build/native/include/WebView2.h webview2_dir)
add_library(morvane_webview2_sdk INTERFACE IMPORTED GLOBAL)
set_target_properties(morvane_webview2_sdk PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${webview2_dir}/build/native/include")
set(MORVANE_WEBVIEW2_LOADER_DLL "${webview2_dir}/runtimes/win-x64/native/WebView2Loader.dll"
    CACHE INTERNAL "The WebView2 loader that ships beside the program")

# Debian's header-only libraries live in /usr/include, which must not be on a Windows build's
# path as a whole (its C library headers are Linux's). Each gets a folder of its own holding a
# link to just its headers.
function(morvane_debian_headers target)
  string(MAKE_C_IDENTIFIER "${target}" folder)
  set(dir "${CMAKE_BINARY_DIR}/debian-headers/${folder}")
  file(MAKE_DIRECTORY "${dir}")
  foreach(entry IN LISTS ARGN)
    if(NOT EXISTS "/usr/include/${entry}")
      message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/install-deps.sh")
    endif()
    file(CREATE_LINK "/usr/include/${entry}" "${dir}/${entry}" SYMBOLIC)
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  # As system headers: their own warnings are not the project's to fix.
  set_target_properties(${target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${dir}"
                                             INTERFACE_INCLUDE_DIRECTORIES "${dir}")
endfunction()
morvane_debian_headers(nlohmann_json::nlohmann_json nlohmann)
morvane_debian_headers(morvane_asio asio asio.hpp)
# ICU's C API declarations, for the functions the URL parser takes from the system's icu.dll.
morvane_debian_headers(morvane_icu_headers unicode)
