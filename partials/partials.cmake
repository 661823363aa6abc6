# Partials: the instrument's partials sets and their statistics, partials
# files, reading the analysis program's files and converting them.
if(TARGET ko_text AND TARGET ko_values AND TARGET ko_runtime)
  ziru_library(ziru_partials
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/ZiruPartials.cpp
      ${CMAKE_CURRENT_LIST_DIR}/ZiruPartialsFile.cpp
      ${CMAKE_CURRENT_LIST_DIR}/KefoPartials.cpp
      ${CMAKE_CURRENT_LIST_DIR}/KefoToZiru.cpp
    LIBS ko_runtime ko_values ko_text ziru_cjson)
endif()
