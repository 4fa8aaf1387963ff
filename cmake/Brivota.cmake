# One library per layer; every .cpp under the layer's folder belongs to it, except the folders
# named by EXCLUDE (a program's own entry point, for instance).
#
# With BRIVOTA_PLUGIN_EDITION each layer is built a second time as <layer>_vst3, against the
# plug-in JUCE copy (brivota_plugin_juce, plugin/CMakeLists.txt): position-independent code
# with hidden symbols, for the VST3 bundle. Extra libraries and definitions of a layer go
# through brivota_layer_link / brivota_layer_definitions so that both builds get them.
set(BRIVOTA_WARNINGS -Wall -Wextra -Wno-unused-parameter)

function(_brivota_layer_target name sources headers depends juce)
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${BRIVOTA_WARNINGS})
    target_link_libraries(${name} PUBLIC ${depends} ${juce})
  else()
    # A layer without code yet still links like one.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${depends} ${juce})
  endif()
endfunction()

function(brivota_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_folder IN LISTS ARG_EXCLUDE)
    list(FILTER _sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/")
    list(FILTER _headers EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/")
  endforeach()
  _brivota_layer_target(${name} "${_sources}" "${_headers}" "${ARG_DEPENDS}" juce_shared)

  if(BRIVOTA_PLUGIN_EDITION)
    set(_depends)
    foreach(_dep IN LISTS ARG_DEPENDS)
      list(APPEND _depends ${_dep}_vst3)
    endforeach()
    _brivota_layer_target(${name}_vst3 "${_sources}" "${_headers}" "${_depends}" brivota_plugin_juce)
    if(_sources)
      set_target_properties(${name}_vst3 PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE
        EXCLUDE_FROM_ALL TRUE)
    endif()
  endif()
endfunction()

# brivota_layer_link(<layer> PUBLIC|PRIVATE <items>...): for the layer and its plug-in build.
function(brivota_layer_link name)
  target_link_libraries(${name} ${ARGN})
  if(TARGET ${name}_vst3)
    target_link_libraries(${name}_vst3 ${ARGN})
  endif()
endfunction()

# brivota_layer_definitions(<layer> PUBLIC|PRIVATE <definitions>...): the same for definitions.
function(brivota_layer_definitions name)
  target_compile_definitions(${name} ${ARGN})
  if(TARGET ${name}_vst3)
    target_compile_definitions(${name}_vst3 ${ARGN})
  endif()
endfunction()
