# The edit controller, with its own patches and partials import
# (controller/patches.cmake).
ziru_library(ziru_controller
  SOURCES
    HostText.cpp
    VSTParamFromParamDesc.cpp
    PluginController.cpp
  LIBS ziru_patches ziru_params ziru_partials ziru_runtime ziru_values ziru_text ziru_vst3
       ziru_vst3sdk ZLIB::ZLIB)
