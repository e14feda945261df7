# Writes the AppStream metainfo from its template. A function of its own so that the checks can
# write it with screenshots too (tests/package/), without a second copy of the template.
set(MORVANE_METAINFO_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/app.morvane.desktop.metainfo.xml.in)

# `screenshot_base`: an https address the two settings screenshots (docs/) are published under,
# or empty for no screenshots. Reads the MORVANE_* variables (the version among them) of its caller.
function(morvane_write_metainfo output screenshot_base)
  set(MORVANE_METAINFO_SCREENSHOTS "")
  if(NOT screenshot_base STREQUAL "")
    if(NOT screenshot_base MATCHES "^https://[^/ ]+")
      message(FATAL_ERROR "MORVANE_SCREENSHOT_URL_BASE must be an https address; got '${screenshot_base}'")
    endif()
    string(REGEX REPLACE "/+$" "" base "${screenshot_base}")
    set(MORVANE_METAINFO_SCREENSHOTS
"  <screenshots>
    <screenshot type=\"default\">
      <caption>The settings page in the light style</caption>
      <image>${base}/settings-light.png</image>
    </screenshot>
    <screenshot>
      <caption>The settings page in the dark style</caption>
      <image>${base}/settings-dark.png</image>
    </screenshot>
  </screenshots>
")
  endif()
  configure_file(${MORVANE_METAINFO_TEMPLATE} ${output} @ONLY)
endfunction()
