# Authenticode signing of what the Windows build ships (the installed morvane-desktop.exe and the
# setup program), when the build is given a certificate and its key. Without one nothing is signed,
# and the configure step says so.
set(MORVANE_SIGNING_CERT "" CACHE FILEPATH
    "Authenticode certificate (PEM or DER, with its chain) that signs the program and the setup program")
set(MORVANE_SIGNING_KEY "" CACHE FILEPATH "The signing certificate's private key (PEM or DER)")
set(MORVANE_SIGNING_PASSWORD_FILE "" CACHE FILEPATH
    "A file holding the private key's password, when it has one")

set(MORVANE_SIGNING OFF)
if(MORVANE_SIGNING_CERT STREQUAL "")
  message(STATUS "Authenticode: no MORVANE_SIGNING_CERT given, so neither morvane-desktop.exe nor "
                 "the setup program is signed")
else()
  if(MORVANE_SIGNING_KEY STREQUAL "")
    message(FATAL_ERROR "MORVANE_SIGNING_CERT is given without MORVANE_SIGNING_KEY")
  endif()
  foreach(file IN ITEMS MORVANE_SIGNING_CERT MORVANE_SIGNING_KEY)
    if(NOT EXISTS "${${file}}")
      message(FATAL_ERROR "${file} names no file: ${${file}}")
    endif()
  endforeach()
  find_program(MORVANE_OSSLSIGNCODE osslsigncode REQUIRED)
  set(MORVANE_SIGNING ON)
  message(STATUS "Authenticode: morvane-desktop.exe and the setup program are signed with "
                 "${MORVANE_SIGNING_CERT}")
endif()

# morvane_sign_command(VAR FILE [CERT c KEY k]): in VAR, the COMMAND arguments of a custom command
# that signs FILE in place, with the build's certificate or the one given; empty when there is none.
function(morvane_sign_command var file)
  cmake_parse_arguments(ARG "" "CERT;KEY" "" ${ARGN})
  if(ARG_CERT)
    find_program(MORVANE_OSSLSIGNCODE osslsigncode REQUIRED)
    set(cert ${ARG_CERT})
    set(key ${ARG_KEY})
    set(pass_file "")
  elseif(MORVANE_SIGNING)
    set(cert ${MORVANE_SIGNING_CERT})
    set(key ${MORVANE_SIGNING_KEY})
    set(pass_file ${MORVANE_SIGNING_PASSWORD_FILE})
  else()
    set(${var} "" PARENT_SCOPE)
    return()
  endif()
  set(${var}
      COMMAND ${CMAKE_COMMAND} -DOSSLSIGNCODE=${MORVANE_OSSLSIGNCODE} -DFILE=${file} -DCERT=${cert}
              -DKEY=${key} -DPASS_FILE=${pass_file} "-DDESCRIPTION=Morvane Desktop"
              -DURL=${MORVANE_EFFECTIVE_ORIGIN}/
              -P ${PROJECT_SOURCE_DIR}/cmake/SignAuthenticode.cmake
      PARENT_SCOPE)
endfunction()
