# Core runtime: timers, messages and actors, files, data folders, dialogs, clipboard.
ziru_library(ko_runtime
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Timers.cpp
  LIBS ziru_vst3sdk ZLIB::ZLIB Threads::Threads
)
