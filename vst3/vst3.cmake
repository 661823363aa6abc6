# Our layer over the VST 3 SDK: the host's run loop as the timers' tick source.
ziru_library(ziru_vst3
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RunLoopTicks.cpp
  LIBS ziru_runtime ziru_vst3sdk
)
