# The edit controller. Its patch and partials-import operations are bridged
# to the patches library in PatchesController.cpp and
# PartialsImportController.cpp; until those exist, stand-ins keep the library
# whole.
set(_ziru_controller_sources
  ${CMAKE_CURRENT_LIST_DIR}/HostText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VSTParamFromParamDesc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PluginController.cpp)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/PatchesController.cpp)
  list(APPEND _ziru_controller_sources ${CMAKE_CURRENT_LIST_DIR}/PatchesController.cpp)
else()
  list(APPEND _ziru_controller_sources ${CMAKE_CURRENT_LIST_DIR}/FallbackPatchHooks.cpp)
endif()
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/PartialsImportController.cpp)
  list(APPEND _ziru_controller_sources ${CMAKE_CURRENT_LIST_DIR}/PartialsImportController.cpp)
else()
  list(APPEND _ziru_controller_sources ${CMAKE_CURRENT_LIST_DIR}/FallbackPartialsHooks.cpp)
endif()
# Re-run the configuration when those files come or go.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR})
ziru_library(ziru_controller
  SOURCES ${_ziru_controller_sources}
  LIBS ziru_params ziru_partials ko_runtime ko_values ko_text ziru_vst3sdk ZLIB::ZLIB)
# The patches library (controller/patches.cmake) is defined after this file.
target_link_libraries(ziru_controller PUBLIC $<TARGET_NAME_IF_EXISTS:ziru_patches>)
