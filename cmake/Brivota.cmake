# One library per layer; every .cpp under the layer's folder belongs to it, except the folders
# named by EXCLUDE (a program's own entry point, for instance).
set(BRIVOTA_WARNINGS -Wall -Wextra -Wno-unused-parameter)

function(brivota_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_folder IN LISTS ARG_EXCLUDE)
    list(FILTER _sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/")
    list(FILTER _headers EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/")
  endforeach()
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
