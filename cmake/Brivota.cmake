# One library per layer; every .cpp under the layer's folder belongs to it.
set(BRIVOTA_WARNINGS -Wall -Wextra -Wno-unused-parameter)

function(brivota_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(_sources)
    add_library(${name} STATIC ${_sources} ${_headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${BRIVOTA_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} juce_shared)
  else()
    # A layer without code yet still links like one.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} juce_shared)
  endif()
endfunction()
