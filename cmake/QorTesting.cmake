# Test helpers. Every test runs under Wine in the build's own prefix
# (copied from the template by the "wine.start" fixture), with one warm
# wineserver for the whole run.
set(WINE_TEMPLATE "" CACHE PATH "Template Wine prefix printed by scripts/wine-prefix.sh")
set(QOR_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(QOR_TEST_HOME ${CMAKE_BINARY_DIR}/testhome)
set(QOR_TEST_ENV
  "WINEPREFIX=${QOR_WINEPREFIX}"
  "QOR_WINE_TEMPLATE=${WINE_TEMPLATE}"
  "WINEDEBUG=-all"
  "WINEDLLOVERRIDES=mscoree,mshtml="
  "XDG_DATA_HOME=${QOR_TEST_HOME}/xdg"
  "DISPLAY="
  "QOR_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
  "QOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# qor_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [RUN_SERIAL] [DESKTOP])
# Builds a GoogleTest program and registers it as one CTest test.
# DESKTOP: the test needs the foreground window, the focus or the mouse of
# the one desktop every test shares; such tests take turns with each other
# (other tests still run beside them).
function(qor_add_test name)
  cmake_parse_arguments(T "RUN_SERIAL;DESKTOP" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  target_link_options(${name} PRIVATE -municode)
  target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/gtest_wmain.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine
    ENVIRONMENT "${QOR_TEST_ENV};${T_ENV}"
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}")
  if(T_RUN_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL ON)
  endif()
  if(T_DESKTOP)
    qor_uses_desktop(${name})
  endif()
endfunction()

# qor_uses_desktop(<test> ...): these tests take turns on the shared desktop.
function(qor_uses_desktop)
  set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK wine_desktop)
endfunction()

# qor_add_script_test(<name> COMMAND ... [LABELS ...] [TIMEOUT s] [NO_WINE_FIXTURE])
# Registers a host-side test (a Python or shell driver) that may start Wine programs.
function(qor_add_script_test name)
  cmake_parse_arguments(T "RUN_SERIAL;NO_WINE_FIXTURE" "TIMEOUT" "COMMAND;LABELS;ENV" ${ARGN})
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${QOR_TEST_ENV};${T_ENV}"
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}")
  if(NOT T_NO_WINE_FIXTURE)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
  if(T_RUN_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL ON)
  endif()
endfunction()
