# The edit controller. The patch and partials-import operations live in
# Patches*.cpp and PartialsImport*.cpp; until those exist, stand-ins keep the
# library whole.
set(_ziru_controller_sources
  ${CMAKE_CURRENT_LIST_DIR}/HostText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VSTParamFromParamDesc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PluginController.cpp)
file(GLOB _ziru_patches_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Patches*.cpp)
file(GLOB _ziru_partials_import_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/PartialsImport*.cpp)
list(APPEND _ziru_controller_sources ${_ziru_patches_sources} ${_ziru_partials_import_sources})
if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/Patches.cpp)
  list(APPEND _ziru_controller_sources ${CMAKE_CURRENT_LIST_DIR}/FallbackPatchHooks.cpp)
endif()
if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/PartialsImport.cpp)
  list(APPEND _ziru_controller_sources ${CMAKE_CURRENT_LIST_DIR}/FallbackPartialsHooks.cpp)
endif()
ziru_library(ziru_controller
  SOURCES ${_ziru_controller_sources}
  LIBS ziru_params ziru_partials ko_runtime ko_values ko_text ziru_vst3sdk ZLIB::ZLIB)
