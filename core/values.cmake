# Core values: typed values and their records, trees, property trees, the
# value-tree binary form, matrices, rectangles and vectors.
ziru_library(ziru_values
  SOURCES
    ${PROJECT_SOURCE_DIR}/core/Matrix.cpp
    ${PROJECT_SOURCE_DIR}/core/MatrixOps.cpp
    ${PROJECT_SOURCE_DIR}/core/Geometry.cpp
    ${PROJECT_SOURCE_DIR}/core/Value.cpp
    ${PROJECT_SOURCE_DIR}/core/PropertyTree.cpp
    ${PROJECT_SOURCE_DIR}/core/ValueTreeBinary.cpp
  LIBS ziru_text ziru_cjson)
