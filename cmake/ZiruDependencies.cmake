# Third-party code, all from Debian's packages (see scripts/setup.sh).
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
include(GoogleTest)
if(ZIRU_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZIRU_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# cJSON
find_path(CJSON_INCLUDE_DIR cjson/cJSON.h REQUIRED)
find_library(CJSON_LIBRARY cjson REQUIRED)
add_library(ziru_cjson INTERFACE)
target_include_directories(ziru_cjson INTERFACE ${CJSON_INCLUDE_DIR})
target_link_libraries(ziru_cjson INTERFACE ${CJSON_LIBRARY})

# stb (header-only: stb_image, stb_truetype)
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(ziru_stb INTERFACE)
target_include_directories(ziru_stb INTERFACE ${STB_INCLUDE_DIR})

# The VST 3 SDK copy shipped with Debian's JUCE module sources.
set(VST3_SDK_DIR /usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK
    CACHE PATH "VST 3 SDK root (pluginterfaces, base, public.sdk)")
if(NOT EXISTS ${VST3_SDK_DIR}/pluginterfaces/base/funknown.h)
  message(FATAL_ERROR "VST 3 SDK not found at ${VST3_SDK_DIR}: run scripts/setup.sh")
endif()

# pugl and NanoVG sources shipped with Debian's dpf-source.
set(DPF_SRC_DIR /usr/share/dpf/dgl/src CACHE PATH "dpf-source dgl/src folder (pugl, nanovg)")

set(_vst3_sources
  ${VST3_SDK_DIR}/pluginterfaces/base/conststringtable.cpp
  ${VST3_SDK_DIR}/pluginterfaces/base/coreiids.cpp
  ${VST3_SDK_DIR}/pluginterfaces/base/funknown.cpp
  ${VST3_SDK_DIR}/pluginterfaces/base/ustring.cpp
  ${VST3_SDK_DIR}/base/source/baseiids.cpp
  ${VST3_SDK_DIR}/base/source/fbuffer.cpp
  ${VST3_SDK_DIR}/base/source/fdebug.cpp
  ${VST3_SDK_DIR}/base/source/fobject.cpp
  ${VST3_SDK_DIR}/base/source/fstreamer.cpp
  ${VST3_SDK_DIR}/base/source/fstring.cpp
  ${VST3_SDK_DIR}/base/source/updatehandler.cpp
  ${VST3_SDK_DIR}/base/thread/source/flock.cpp
  ${VST3_SDK_DIR}/public.sdk/source/common/memorystream.cpp
  ${VST3_SDK_DIR}/public.sdk/source/common/pluginview.cpp
  ${VST3_SDK_DIR}/public.sdk/source/vst/vstbus.cpp
  ${VST3_SDK_DIR}/public.sdk/source/vst/vstcomponent.cpp
  ${VST3_SDK_DIR}/public.sdk/source/vst/vstcomponentbase.cpp
  ${VST3_SDK_DIR}/public.sdk/source/vst/vsteditcontroller.cpp
  ${VST3_SDK_DIR}/public.sdk/source/vst/vstinitiids.cpp
  ${VST3_SDK_DIR}/public.sdk/source/vst/vstparameters.cpp
)
# Built from the installed sources, never copied into this repository.
add_library(ziru_vst3sdk STATIC ${_vst3_sources})
target_include_directories(ziru_vst3sdk SYSTEM PUBLIC ${VST3_SDK_DIR})
target_compile_definitions(ziru_vst3sdk PUBLIC RELEASE=1)
target_compile_options(ziru_vst3sdk PRIVATE -w)
target_link_libraries(ziru_vst3sdk PUBLIC Threads::Threads)

# The SDK's hosting classes, for our command-line test host and tests only.
add_library(ziru_vst3host STATIC
  ${VST3_SDK_DIR}/public.sdk/source/vst/hosting/hostclasses.cpp
  ${VST3_SDK_DIR}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp)
target_link_libraries(ziru_vst3host PUBLIC ziru_vst3sdk)
target_compile_options(ziru_vst3host PRIVATE -w)
