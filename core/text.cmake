# Text core: symbols, text fragments, paths, the text utilities and the
# console log.
ziru_library(ziru_text
  SOURCES
    TextFragment.cpp
    Symbol.cpp
    Path.cpp
    NumberText.cpp
    TextUtils.cpp
    ParameterValueText.cpp
    Log.cpp
  LIBS Threads::Threads)
