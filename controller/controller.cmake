# The edit controller. Its patch and partials-import operations are bridged
# to the patches library (controller/patches.cmake) in PatchesController.cpp
# and PartialsImportController.cpp.
ziru_library(ziru_controller
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/HostText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VSTParamFromParamDesc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PatchesController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PartialsImportController.cpp
  LIBS ziru_params ziru_partials ziru_runtime ziru_values ziru_text ziru_vst3sdk ZLIB::ZLIB)
# The patches library is defined after this file (files are read in name order).
target_link_libraries(ziru_controller PUBLIC ziru_patches)
