# The files the programs open from their own folder (the drive and folder of
# the program file, or of the library that opens them). Each is made at build
# time, or taken from the sources, and laid beside the programs wherever they
# are laid out to run: the build's program folder (bin/, where
# scripts/run-main.sh and scripts/demo.sh run them) and the folder of the
# application's tests beside the scanner library's stand-in (bin/standin,
# with a copy of the main program). The test program_folder.layout checks
# that every folder holds every file as it was made, and that the programs'
# sources still name each one.
#
# One entry per file: its name in the program's folder | the file the build
# makes (or the source) | the target that makes it (or "-").
set(QOR_PROGRAM_FOLDER_FILES
  # The wait picture of the main program's progress dialogs.
  "ico_wait.gif|${QOR_WAIT_GIF}|QorUiPictures"
  # The preview's picture of a page that can't be shown.
  "bitmap1.bmp|${QOR_PREVIEW_PICTURE_DIR}/bitmap1.bmp|QorPreviewPictures"
  # The thumbnail of a document without a picture of its own: recorded by
  # the refresh and the preview's save, listed and kept by delete and undo.
  "defaultThumbnail.JPG|${QOR_DEFAULT_THUMBNAIL}|QorDefaultThumbnail"
  # The scan service's tone tables, beside QorNeloNet.dll.
  "Resource/RBT200.gmm|${QOR_SCAN_RESOURCE_DIR}/RBT200.gmm|ScanGammaTables"
  "Resource/RBT230.gmm|${QOR_SCAN_RESOURCE_DIR}/RBT230.gmm|ScanGammaTables"
  # The collector's system-information batch file.
  "SystemInfo.bat|${CMAKE_SOURCE_DIR}/tools/collect/SystemInfo.bat|-")
#
# Named beside a program but not laid out by the build:
# - "QorVtCtlNet.ini" beside QorNeloNet.dll: optional, the built-in values
#   hold without it;
# - "QorVtNetIf.log", "QorVtNetIfTrace.log", "NeloError*.dmp": written by
#   the programs themselves;
# - "<program>.chm", the help: installed with the product, not built here;
# - the programs started from their own folder (QorNeloCollect.exe,
#   QorNeloLogMode.exe, VeltranoUpdater.exe) are built into bin/; the
#   updater family's other programs and files come with its setup.

# A file whose maker is not built here (the scanner control library without
# its network interface library) is left out.
set(laid "")
foreach(entry IN LISTS QOR_PROGRAM_FOLDER_FILES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 2 maker)
  if(maker STREQUAL "-" OR TARGET ${maker})
    list(APPEND laid "${entry}")
  endif()
endforeach()
set(QOR_PROGRAM_FOLDER_FILES "${laid}")

# qor_lay_out_program_folder(<target> <folder>): a target of the build that
# lays every file of the list into the folder.
function(qor_lay_out_program_folder target folder)
  set(outputs "")
  set(makers "")
  foreach(entry IN LISTS QOR_PROGRAM_FOLDER_FILES)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 made)
    list(GET parts 2 maker)
    add_custom_command(OUTPUT ${folder}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${made} ${folder}/${name}
      DEPENDS ${made}
      COMMENT "Laying ${name} into ${folder}"
      VERBATIM)
    list(APPEND outputs ${folder}/${name})
    if(NOT maker STREQUAL "-")
      list(APPEND makers ${maker})
    endif()
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  if(makers)
    list(REMOVE_DUPLICATES makers)
    add_dependencies(${target} ${makers})
  endif()
  set_property(GLOBAL APPEND PROPERTY QOR_PROGRAM_FOLDERS ${folder})
endfunction()

# The manifest the layout test reads: one line per folder and file
# (folder, name, made file), tab-separated.
function(qor_write_program_folder_manifest path)
  get_property(folders GLOBAL PROPERTY QOR_PROGRAM_FOLDERS)
  set(text "")
  foreach(folder IN LISTS folders)
    foreach(entry IN LISTS QOR_PROGRAM_FOLDER_FILES)
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 0 name)
      list(GET parts 1 made)
      string(APPEND text "${folder}\t${name}\t${made}\n")
    endforeach()
  endforeach()
  file(WRITE ${path} "${text}")
endfunction()

qor_lay_out_program_folder(QorProgramFolder ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
