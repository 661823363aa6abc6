# Text core: symbols, text fragments, paths and the text utilities.
ziru_library(ko_text
  SOURCES
    ${PROJECT_SOURCE_DIR}/core/TextFragment.cpp
    ${PROJECT_SOURCE_DIR}/core/Symbol.cpp
    ${PROJECT_SOURCE_DIR}/core/Path.cpp
  LIBS Threads::Threads)
