# Each case is a tree of CMakeLists.txt files and the link faults the check
# must report for it (none: the check passes). Run with -DCHECK=<script>
# -DWORK=<scratch folder>.
cmake_minimum_required(VERSION 3.20)

set(app_lists "add_library(AppCore STATIC a.cpp)\nadd_custom_target(AppIcons DEPENDS x.ico)\nadd_executable(AppExe WIN32 m.cpp)\n")
set(views_lists "add_library(Views STATIC v.cpp)\n")
set(ui_lists "add_library(Ui STATIC u.cpp)\n")

# name | folder of the checked CMakeLists.txt | its text | the faults expected
set(cases
  "direct|views|add_library(Preview STATIC p.cpp)\ntarget_link_libraries(Preview PUBLIC Views\n  Ui AppCore gdiplus)\n|views/CMakeLists.txt: Preview -> AppCore (app/)"
  "through a list|tools/collect|set(COLLECT_LIBS Ui shell32 AppCore CACHE INTERNAL \"\")\nadd_executable(Collect WIN32 c.cpp)\ntarget_link_libraries(Collect PRIVATE \${COLLECT_LIBS})\n|tools/collect/CMakeLists.txt: Collect -> AppCore (app/)"
  "build order|tools/setting|add_library(SettingRes OBJECT s.rc)\nadd_dependencies(SettingRes AppIcons)\n|tools/setting/CMakeLists.txt: SettingRes -> AppIcons (app/)"
  "ui on views|ui|add_library(UiExtra STATIC e.cpp)\ntarget_link_libraries(UiExtra PRIVATE Views)\n|ui/CMakeLists.txt: UiExtra -> Views (views/)"
  "downward only|views|# not linked: AppCore, AppExe\nadd_library(Preview STATIC p.cpp)\ntarget_link_libraries(Preview PUBLIC Views Ui \"AppCoreX\")\n|"
)

set(failed "")
set(n 0)
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 name)
  list(GET parts 1 folder)
  list(GET parts 2 text)
  list(LENGTH parts count)
  set(expected "")
  if(count GREATER 3)
    list(GET parts 3 expected)
  endif()
  math(EXPR n "${n} + 1")
  set(tree ${WORK}/${n})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/app/CMakeLists.txt "${app_lists}")
  if(NOT folder STREQUAL "views")
    file(WRITE ${tree}/views/CMakeLists.txt "${views_lists}")
  endif()
  if(NOT folder STREQUAL "ui")
    file(WRITE ${tree}/ui/CMakeLists.txt "${ui_lists}")
  endif()
  file(WRITE ${tree}/${folder}/CMakeLists.txt "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DRULE=links -P ${CHECK}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  string(REGEX MATCHALL "[a-z/]+/CMakeLists.txt: [^\n]*" reported "${err}")
  if(NOT "${reported}" STREQUAL "${expected}" OR (expected AND rc EQUAL 0) OR (NOT expected AND NOT rc EQUAL 0))
    list(APPEND failed "${name}: expected [${expected}], reported [${reported}] (exit ${rc})\n${err}")
  endif()
endforeach()

if(failed)
  list(JOIN failed "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "${n} cases")
