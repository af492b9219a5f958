# The scan service's resource folder beside the library: "Resource" with the
# two bleed-through tone tables, generated at build time by
# ScanGammaTables.py from its documented curve (laid beside the library with
# the other files of cmake/ProgramFolder.cmake).
set(scan_resource_dir ${CMAKE_CURRENT_BINARY_DIR}/Resource)
set(QOR_SCAN_RESOURCE_DIR ${scan_resource_dir} CACHE INTERNAL "")
set(scan_gamma_files ${scan_resource_dir}/RBT200.gmm ${scan_resource_dir}/RBT230.gmm)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${scan_gamma_files}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/ScanGammaTables.py ${scan_resource_dir}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ScanGammaTables.py
  COMMENT "Scan service tone tables"
  VERBATIM)
add_custom_target(ScanGammaTables ALL DEPENDS ${scan_gamma_files})
if(TARGET QorNeloNet)
  add_dependencies(QorNeloNet ScanGammaTables)
endif()
