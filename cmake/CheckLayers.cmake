# The folders' include rule: the main program (app/) is built on the views
# (views/), the views and the small programs (tools/) on the shared window
# pieces (ui/), and those on the framework and the common library. A folder
# never includes a folder above it. Run with -DSOURCE_DIR=<tree> [-DSTAMP=<file>].
cmake_minimum_required(VERSION 3.20)

# folder -> the folders it must not include
set(forbidden_ui    app views tools)
set(forbidden_views app tools)
set(forbidden_tools app views)

set(faults "")
foreach(folder ui views tools)
  file(GLOB_RECURSE files LIST_DIRECTORIES false
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.rc)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" path "${line}")
      string(REGEX REPLACE "^(\\.\\./)+" "" path "${path}")
      string(REGEX MATCH "^[^/]+" top "${path}")
      if(top AND NOT path STREQUAL top)
        list(FIND forbidden_${folder} ${top} i)
        if(i GREATER -1)
          file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
          list(APPEND faults "${rel}: ${line}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "A folder includes a folder above it (app/ -> views/ -> ui/, tools/ -> ui/):\n  ${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
