# Core runtime: timers, messages and actors, files, data folders, the file
# dialogs' filters. Pure: no host SDK, no window system.
ziru_library(ziru_runtime
  SOURCES
    Timers.cpp
    MessageQueue.cpp
    Actor.cpp
    ActorRegistry.cpp
    Files.cpp
    DataFolders.cpp
    FileTree.cpp
    Dialogs.cpp
  LIBS ziru_values ziru_text ziru_cjson ZLIB::ZLIB Threads::Threads
)
