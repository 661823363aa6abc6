# The instrument's own popup menus: header, note input, partials and scope.
ziru_library(ziru_editor_popups
  SOURCES
    editor/popups/ProductPopupSupport.cpp
    editor/popups/ZiruPopupHeader.cpp
    editor/popups/ZiruPopupInput.cpp
    editor/popups/ZiruPopupPartials.cpp
    editor/popups/ZiruPopupScope.cpp
  LIBS ziru_gui_popups ziru_gui_widgets ziru_gui)
