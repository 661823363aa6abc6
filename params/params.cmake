# Parameters: projections, parameter descriptions and groups, the parameter
# list, the parameter tree and the component-state readers.
ziru_library(ziru_params
  SOURCES
    Projections.cpp
    ParameterProjection.cpp
    ParameterDescription.cpp
    ParameterList.cpp
    ParameterTree.cpp
    ParameterLayout.cpp
    StateRecords.cpp
  LIBS ziru_values ziru_text ziru_vst3sdk
)
