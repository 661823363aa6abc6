# Partials: the instrument's partials sets and their statistics, partials
# files, reading the analysis program's files and converting them.
if(TARGET ziru_text AND TARGET ziru_values AND TARGET ziru_runtime)
  ziru_library(ziru_partials
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/ZiruPartials.cpp
      ${CMAKE_CURRENT_LIST_DIR}/ZiruPartialsFile.cpp
      ${CMAKE_CURRENT_LIST_DIR}/KefoPartials.cpp
      ${CMAKE_CURRENT_LIST_DIR}/KefoToZiru.cpp
    LIBS ziru_runtime ziru_values ziru_text ziru_cjson)
endif()
