# Parameters: projections, parameter descriptions and groups, the parameter
# list, the parameter tree and the component-state readers.
ziru_library(ziru_params
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Projections.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParameterProjection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParameterDescription.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParameterList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParameterTree.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StateRecords.cpp
  LIBS ziru_values ziru_text ziru_vst3sdk
)
