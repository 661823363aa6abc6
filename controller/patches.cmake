# Patches and partials import of the edit controller.
ziru_library(ziru_patches
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Patches.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PartialsImport.cpp
  LIBS ziru_params ziru_partials ziru_runtime ziru_core_platform ZLIB::ZLIB)
