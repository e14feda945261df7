# Builds the program at another version in a folder of its own, with the settings of the build that
# asked for it, and packages it: cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DGENERATOR=...
# -DSETTINGS=settings.cmake -DVERSION=X.Y.Z -DOUTPUT_DIR=... -P build_next_version.cmake
#
# Only the package's own targets are built. Every file that does not show the version compiles to
# the same object as in the first build, so with a compiler cache (CMAKE_CXX_COMPILER_LAUNCHER=ccache
# and CCACHE_BASEDIR above both folders) only those few are compiled again.
foreach(required IN ITEMS SOURCE_DIR BINARY_DIR GENERATOR SETTINGS VERSION OUTPUT_DIR)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "build_next_version.cmake needs -D${required}=...")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
                        -C ${SETTINGS} -DMORVANE_VERSION=${VERSION}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR}
                        --target morvane-desktop morvane_bridge morvane_installed_texts
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${OUTPUT_DIR}
                        --config ${BINARY_DIR}/CPackConfig.cmake
                COMMAND_ERROR_IS_FATAL ANY)
