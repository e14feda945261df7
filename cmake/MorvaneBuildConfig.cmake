# The workspace origin, the update public key and the version are fixed at build time. A build given neither
# runs against the local demo workspace with the demo channel's key; a release build must be
# given both and may not ship the demo key.

set(MORVANE_DEMO_WORKSPACE_ORIGIN "https://workspace.morvane.test")
file(READ "${CMAKE_CURRENT_LIST_DIR}/demo-update-key.pub.b64" MORVANE_DEMO_UPDATE_PUBKEY)
string(STRIP "${MORVANE_DEMO_UPDATE_PUBKEY}" MORVANE_DEMO_UPDATE_PUBKEY)

set(MORVANE_WORKSPACE_ORIGIN "" CACHE STRING "Workspace origin: https, a host, no port, no path")
set(MORVANE_VERSION "" CACHE STRING "Version the program and its package carry (empty: the project's)")
set(MORVANE_UPDATE_PUBKEY "" CACHE STRING "Update public key: base64 of a minisign public-key file")

if(MORVANE_RELEASE)
  if(MORVANE_WORKSPACE_ORIGIN STREQUAL "" OR MORVANE_UPDATE_PUBKEY STREQUAL "")
    message(FATAL_ERROR "A release build needs MORVANE_WORKSPACE_ORIGIN and MORVANE_UPDATE_PUBKEY")
  endif()
  if(MORVANE_UPDATE_PUBKEY STREQUAL MORVANE_DEMO_UPDATE_PUBKEY)
    message(FATAL_ERROR "A release build may not use the demo update key")
  endif()
endif()
if(MORVANE_WORKSPACE_ORIGIN STREQUAL "")
  set(MORVANE_EFFECTIVE_ORIGIN "${MORVANE_DEMO_WORKSPACE_ORIGIN}")
else()
  set(MORVANE_EFFECTIVE_ORIGIN "${MORVANE_WORKSPACE_ORIGIN}")
endif()
if(MORVANE_UPDATE_PUBKEY STREQUAL "")
  set(MORVANE_EFFECTIVE_PUBKEY "${MORVANE_DEMO_UPDATE_PUBKEY}")
else()
  set(MORVANE_EFFECTIVE_PUBKEY "${MORVANE_UPDATE_PUBKEY}")
endif()

# An origin as the program compares it: the ASCII serialisation of an https origin on its
# default port. Anything looser would make the navigation and source rules compare against a
# text that no parsed URL ever serialises to.
set(_label "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
if(NOT MORVANE_EFFECTIVE_ORIGIN MATCHES "^https://${_label}(\\.${_label})*$")
  message(FATAL_ERROR "MORVANE_WORKSPACE_ORIGIN must be https://HOST with a lower-case host, "
                      "no port, no path and no trailing slash; got '${MORVANE_EFFECTIVE_ORIGIN}'")
endif()

# The key: 152 base64 characters whose decoding is a two-line minisign public-key file.
string(LENGTH "${MORVANE_EFFECTIVE_PUBKEY}" _keylen)
if(NOT _keylen EQUAL 152 OR NOT MORVANE_EFFECTIVE_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "MORVANE_UPDATE_PUBKEY must be 152 base64 characters (got ${_keylen})")
endif()
execute_process(
  COMMAND sh -c "printf '%s' \"$0\" | base64 -d" "${MORVANE_EFFECTIVE_PUBKEY}"
  OUTPUT_VARIABLE _keyfile RESULT_VARIABLE _rc ERROR_QUIET)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "MORVANE_UPDATE_PUBKEY is not valid base64")
endif()
if(NOT _keyfile MATCHES "^untrusted comment: [^\n]*\nRW[A-Za-z0-9+/]+=*\n?$")
  message(FATAL_ERROR "MORVANE_UPDATE_PUBKEY does not decode to a minisign public-key file")
endif()
string(REGEX REPLACE "^[^\n]*\n([^\n]*)\n?$" "\\1" _keyline "${_keyfile}")
string(LENGTH "${_keyline}" _keylinelen)
if(NOT _keylinelen EQUAL 56)
  message(FATAL_ERROR "MORVANE_UPDATE_PUBKEY's key line is not an Ed25519 minisign key")
endif()

# The version the program reports, compares offered updates with, and its package carries. Given
# only to build the same program at another version (the update test's next package); it must be
# MAJOR.MINOR.PATCH, which the program's version order and Debian's agree on.
if(MORVANE_VERSION STREQUAL "")
  set(MORVANE_EFFECTIVE_VERSION "${PROJECT_VERSION}")
else()
  set(MORVANE_EFFECTIVE_VERSION "${MORVANE_VERSION}")
endif()
set(_number "(0|[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?)")
if(NOT MORVANE_EFFECTIVE_VERSION MATCHES "^${_number}\\.${_number}\\.${_number}$")
  message(FATAL_ERROR "MORVANE_VERSION must be MAJOR.MINOR.PATCH, each a number of at most nine "
                      "digits without leading zeros; got '${MORVANE_EFFECTIVE_VERSION}'")
endif()

message(STATUS "Workspace origin: ${MORVANE_EFFECTIVE_ORIGIN}")
message(STATUS "Version: ${MORVANE_EFFECTIVE_VERSION}")
