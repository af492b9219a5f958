# Third-party libraries built by scripts/build-deps.sh into DEPS_DIR.
set(DEPS_DIR "" CACHE PATH "Prefix printed by scripts/build-deps.sh")
if(NOT DEPS_DIR OR NOT EXISTS ${DEPS_DIR}/.complete)
  message(FATAL_ERROR "DEPS_DIR is not set or incomplete; run scripts/build-deps.sh and pass its output as -DDEPS_DIR=...")
endif()

add_library(sqlite3 STATIC IMPORTED GLOBAL)
set_target_properties(sqlite3 PROPERTIES
  IMPORTED_LOCATION ${DEPS_DIR}/sqlite/lib/libsqlite3.a
  INTERFACE_INCLUDE_DIRECTORIES ${DEPS_DIR}/sqlite/include)

add_library(jpeg STATIC IMPORTED GLOBAL)
set_target_properties(jpeg PROPERTIES
  IMPORTED_LOCATION ${DEPS_DIR}/jpeg/lib/libjpeg.a
  INTERFACE_INCLUDE_DIRECTORIES ${DEPS_DIR}/jpeg/include)

add_library(turbojpeg STATIC IMPORTED GLOBAL)
set_target_properties(turbojpeg PROPERTIES
  IMPORTED_LOCATION ${DEPS_DIR}/jpeg/lib/libturbojpeg.a
  INTERFACE_INCLUDE_DIRECTORIES ${DEPS_DIR}/jpeg/include)

# GoogleTest from Debian's libgtest-dev sources.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
