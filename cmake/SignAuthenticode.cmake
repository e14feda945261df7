# Signs one Windows executable with Authenticode in place, with osslsigncode:
#   cmake -DOSSLSIGNCODE=... -DFILE=... -DCERT=... -DKEY=... [-DPASS_FILE=...]
#         -DDESCRIPTION=... [-DURL=...] -P SignAuthenticode.cmake
# CERT is the certificate (PEM or DER, with its chain) and KEY its private key; PASS_FILE holds the
# key's password when it has one. The signed file replaces FILE only once it is whole, so a failed
# signing leaves the unsigned file and fails the build.
foreach(required OSSLSIGNCODE FILE CERT KEY DESCRIPTION)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "SignAuthenticode.cmake needs ${required}")
  endif()
endforeach()
set(extra "")
if(DEFINED PASS_FILE AND NOT PASS_FILE STREQUAL "")
  list(APPEND extra -readpass ${PASS_FILE})
endif()
if(DEFINED URL AND NOT URL STREQUAL "")
  list(APPEND extra -i ${URL})
endif()
set(signed "${FILE}.signing")
file(REMOVE "${signed}")
execute_process(
  COMMAND ${OSSLSIGNCODE} sign -certs ${CERT} -key ${KEY} ${extra} -h sha256 -n ${DESCRIPTION}
          -in ${FILE} -out ${signed}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  file(REMOVE "${signed}")
  message(FATAL_ERROR "${FILE} could not be signed: ${output}")
endif()
file(RENAME "${signed}" "${FILE}")
