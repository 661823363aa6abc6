# Text core: symbols, text fragments, paths and the text utilities.
ziru_library(ziru_text
  SOURCES
    ${PROJECT_SOURCE_DIR}/core/TextFragment.cpp
    ${PROJECT_SOURCE_DIR}/core/Symbol.cpp
    ${PROJECT_SOURCE_DIR}/core/Path.cpp
    ${PROJECT_SOURCE_DIR}/core/NumberText.cpp
    ${PROJECT_SOURCE_DIR}/core/TextUtils.cpp
    ${PROJECT_SOURCE_DIR}/core/ParameterValueText.cpp
  LIBS Threads::Threads)
