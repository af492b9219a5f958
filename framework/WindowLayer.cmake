# The window layer of the framework (included by framework/CMakeLists.txt).
target_sources(framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MessageMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CCmdUI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Gdi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DDX.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CIPAddressCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CStatic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CComboBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWinApp.cpp)
# List, header, edit, image list, tooltip, menu and view wrappers.
target_sources(framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CListCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CHeaderCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRichEditCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CImageList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CToolTipCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CScrollView.cpp)
# OLE drag-out: data source and server item.
target_sources(framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/COleDataSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/COleServerItem.cpp)
target_link_libraries(framework PUBLIC comctl32)
target_link_libraries(framework PUBLIC ole32 oleaut32 uuid gdi32 user32 msimg32)
# Tab control wrapper.
target_sources(framework PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CTabCtrl.cpp)
# Slider wrapper.
target_sources(framework PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CSliderCtrl.cpp)
