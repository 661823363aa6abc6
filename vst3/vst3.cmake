# Our layer over the VST 3 SDK: the audio processor's base class, the class
# factory, the host's run loop as the timers' tick source, and the module
# entry points (an object library, so that the bundle keeps them).
ziru_library(ziru_vst3
  SOURCES
    ProcessorBase.cpp
    ClassFactory.cpp
    RunLoopTicks.cpp
  LIBS ziru_runtime ziru_vst3sdk
)
ziru_library(ziru_module_entry KIND OBJECT
  SOURCES ModuleEntry.cpp
  LIBS ziru_vst3sdk)
# The SDK's library also gets the view interfaces' identifiers its sources lack.
target_sources(ziru_vst3sdk PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SdkViewIids.cpp)
