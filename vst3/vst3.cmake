# Our layer over the VST 3 SDK: the audio processor's base class, the class
# factory, the host's run loop as the timers' tick source, and the module
# entry points (an object library, so that the bundle keeps them).
ziru_library(ziru_vst3
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ProcessorBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ClassFactory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RunLoopTicks.cpp
  LIBS ziru_runtime ziru_vst3sdk
)
add_library(ziru_module_entry OBJECT ${CMAKE_CURRENT_LIST_DIR}/ModuleEntry.cpp)
target_link_libraries(ziru_module_entry PRIVATE ziru_vst3sdk)
ziru_warnings(ziru_module_entry)
