# Core runtime: timers, messages and actors, files, data folders, the file
# dialogs' filters. Pure: no host SDK, no window system.
ziru_library(ziru_runtime
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Timers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageQueue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Actor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ActorRegistry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataFolders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileTree.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
  LIBS ziru_values ziru_text ziru_cjson ZLIB::ZLIB Threads::Threads
)
