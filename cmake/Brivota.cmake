# One library per layer; every .cpp under the layer's folder belongs to it, except the folders
# named by EXCLUDE (a program's own entry point, for instance).
#
# Each layer is compiled once. The JUCE copy it links is chosen by what is finally linked: the
# program's (juce_shared) for programs and tests, the plug-in copy (brivota_plugin_juce) for a
# target with the BRIVOTA_BUNDLE property (the VST3 bundle). Both copies are built with the same
# settings as far as the layers' code can see; with BRIVOTA_PLUGIN_EDITION the layers are
# position-independent with hidden symbols, so the bundle can take them as they are.
set(BRIVOTA_WARNINGS -Wall -Wextra -Wno-unused-parameter)

if(BRIVOTA_PLUGIN_EDITION)
  set(BRIVOTA_LAYER_JUCE "$<IF:$<BOOL:$<TARGET_PROPERTY:BRIVOTA_BUNDLE>>,brivota_plugin_juce,juce_shared>")
else()
  set(BRIVOTA_LAYER_JUCE juce_shared)
endif()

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
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${BRIVOTA_LAYER_JUCE})
    if(BRIVOTA_PLUGIN_EDITION)
      set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE)
    endif()
  else()
    # A layer without code yet still links like one.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} ${BRIVOTA_LAYER_JUCE})
  endif()
endfunction()
