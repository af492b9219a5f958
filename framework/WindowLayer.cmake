# The window layer of the framework (included by framework/CMakeLists.txt).
target_sources(framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MessageMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CCmdUI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Gdi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DDX.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWinApp.cpp)
target_link_libraries(framework PUBLIC ole32 oleaut32 uuid gdi32 user32)
