# Core values: typed values and their records, trees, property trees, the
# value-tree binary form, matrices, rectangles and vectors, and a ring of
# floats.
ziru_library(ziru_values
  SOURCES
    Matrix.cpp
    MatrixOps.cpp
    Geometry.cpp
    Value.cpp
    PropertyTree.cpp
    ValueTreeBinary.cpp
    FloatRingBuffer.cpp
  LIBS ziru_text ziru_cjson)
