# Partials: the instrument's partials sets and their statistics, partials
# files, reading the analysis program's files and converting them.
ziru_library(ziru_partials
  SOURCES
    ZiruPartials.cpp
    ZiruPartialsFile.cpp
    KefoPartials.cpp
    KefoToZiru.cpp
  LIBS ziru_runtime ziru_values ziru_text ziru_cjson)
