# Text core: symbols, text fragments, paths and the text utilities.
ziru_library(ziru_text
  SOURCES
    TextFragment.cpp
    Symbol.cpp
    Path.cpp
    NumberText.cpp
    TextUtils.cpp
    ParameterValueText.cpp
  LIBS Threads::Threads)
