# The plug-in factory layer (the bundle target links it with the processor and controller).
ziru_library(ziru_factory
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PluginFactory.cpp
  LIBS ziru_vst3sdk)
