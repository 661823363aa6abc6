# Patches and partials import of the edit controller.
ziru_library(ziru_patches
  SOURCES
    Patches.cpp
    PartialsImport.cpp
  LIBS ziru_params ziru_partials ziru_runtime ziru_core_platform ZLIB::ZLIB)
