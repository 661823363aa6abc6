# The plug-in bundle: Ziru.vst3/Contents/x86_64-linux/Ziru.so in the build
# folder. Everything is linked in statically; only the three entry points
# are exported.
set(ZIRU_BUNDLE_DIR ${CMAKE_BINARY_DIR}/Ziru.vst3)
set(ZIRU_BUNDLE_BINARY ${ZIRU_BUNDLE_DIR}/Contents/x86_64-linux/Ziru.so)
ziru_library(ziru_bundle KIND MODULE
  SOURCES PluginEntry.cpp
  LIBS ziru_module_entry ziru_controller ziru_editor ziru_vst3 ziru_processor ziru_engine)
set_target_properties(ziru_bundle PROPERTIES
  PREFIX ""
  OUTPUT_NAME "Ziru"
  SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${ZIRU_BUNDLE_DIR}/Contents/x86_64-linux
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Ziru.map)
target_compile_definitions(ziru_bundle PRIVATE ZIRU_VERSION="${PROJECT_VERSION}")
target_link_options(ziru_bundle PRIVATE "LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/Ziru.map")
if(NOT ZIRU_SANITIZE AND NOT ZIRU_TSAN)
  # Sanitizer runtimes live in the host executable, so only plain builds
  # can insist that the module resolves everything itself.
  target_link_options(ziru_bundle PRIVATE "LINKER:--no-undefined")
endif()
