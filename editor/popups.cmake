# The instrument's own popup menus: header, note input, partials and scope.
ziru_library(ziru_editor_popups
  SOURCES
    popups/ProductPopupSupport.cpp
    popups/ZiruPopupHeader.cpp
    popups/ZiruPopupInput.cpp
    popups/ZiruPopupPartials.cpp
    popups/ZiruPopupScope.cpp
  LIBS ziru_gui_popups ziru_gui_widgets ziru_gui)
