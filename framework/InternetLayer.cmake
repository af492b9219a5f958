# The internet and file classes of the framework (included by framework/CMakeLists.txt).
target_sources(framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CException.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFileException.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CInternetException.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CInternetSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CHttpConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CHttpFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AfxParseURL.cpp)
target_link_libraries(framework PUBLIC wininet)
