# Patches and partials import in the edit controller (the controller library links it).
ziru_library(ziru_patches
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Patches.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PartialsImport.cpp
  LIBS ziru_params ziru_partials ziru_runtime ZLIB::ZLIB)
