# One library per layer; every .cpp under the layer's folder belongs to it, except the folders
# named by EXCLUDE (a program's own entry point, for instance).
#
# Each layer is compiled once. The JUCE copy it links is chosen by what is finally linked: the
# program's (juce_shared) for programs and tests, the plug-in copy (brivota_plugin_juce) for a
# target with the BRIVOTA_BUNDLE property (the VST3 bundle). Both copies are built with the same
# settings as far as the layers' code can see; with BRIVOTA_PLUGIN_EDITION the layers are
# position-independent with hidden symbols, so the bundle can take them as they are.
# -Winvalid-pch: a precompiled header that cannot be used says so instead of slowing the build.
set(BRIVOTA_WARNINGS -Wall -Wextra -Wno-unused-parameter -Winvalid-pch)

if(BRIVOTA_PLUGIN_EDITION)
  set(BRIVOTA_LAYER_JUCE "$<IF:$<BOOL:$<TARGET_PROPERTY:BRIVOTA_BUNDLE>>,brivota_plugin_juce,juce_shared>")
else()
  set(BRIVOTA_LAYER_JUCE juce_shared)
endif()

# The code of a layer: in the plug-in edition position-independent with hidden symbols, so the
# bundle can take it as it is.
function(brivota_layer_code target)
  if(BRIVOTA_PLUGIN_EDITION)
    set_target_properties(${target} PROPERTIES
      POSITION_INDEPENDENT_CODE TRUE
      CXX_VISIBILITY_PRESET hidden
      C_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN TRUE)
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

  if(_sources)
    add_library(${name} STATIC ${_sources} ${_headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${BRIVOTA_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${BRIVOTA_LAYER_JUCE})
    brivota_use_pch(${name} brivota_layer_pch)
    brivota_unity(${name})
    brivota_layer_code(${name})
  else()
    # A layer without code yet still links like one.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} ${BRIVOTA_LAYER_JUCE})
  endif()
endfunction()

# Unity builds: a target's sources compiled in batches, so the JUCE and test-framework headers
# and the templates they share are parsed and generated once per batch instead of once per file.
# Errors and test names still point at the original files. 0 turns it off (one file at a time).
set(BRIVOTA_UNITY_BATCH 8 CACHE STRING "Sources per unity batch (0: no unity build)")

function(brivota_unity target)
  if(BRIVOTA_UNITY_BATCH GREATER 0)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                               UNITY_BUILD_BATCH_SIZE ${BRIVOTA_UNITY_BATCH})
    # A test file's anonymous-namespace types used in a fixture of a header are fine alone, but
    # gcc warns once several such files share a unit.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# Precompiled headers: nearly every unit includes JUCE's module headers, whose parsing is most of
# its compile time. One precompiled copy for the layers (position-independent with hidden
# symbols in the plug-in edition, as the layers are) and one for the test programs, which add
# the test framework. A precompiled header only helps when it was made with the very flags of the
# unit that uses it, hence one per kind of target, made by an empty library of that kind.
option(BRIVOTA_PCH "Precompile the JUCE headers (and the test framework's for the tests)" ON)
set(BRIVOTA_PCH_JUCE_HEADERS
  <juce_audio_utils/juce_audio_utils.h> <juce_gui_extra/juce_gui_extra.h>
  <juce_cryptography/juce_cryptography.h>)

# brivota_pch_source(<name> <kind> HEADERS ...): the library that makes the precompiled header
# <name> for targets of one kind (layer or program).
function(brivota_pch_source name kind)
  cmake_parse_arguments(ARG "" "" "HEADERS;LINK" ${ARGN})
  if(NOT BRIVOTA_PCH)
    return()
  endif()
  set(_empty ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  file(WRITE ${_empty} "// the precompiled header's own unit\n")
  add_library(${name} OBJECT ${_empty})
  target_compile_options(${name} PRIVATE ${BRIVOTA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} juce_shared)
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  if(kind STREQUAL "layer")
    brivota_layer_code(${name})
  endif()
endfunction()

# Uses the precompiled header <name> (made by brivota_pch_source) for a target's C++ units.
function(brivota_use_pch target name)
  if(BRIVOTA_PCH)
    target_precompile_headers(${target} REUSE_FROM ${name})
  endif()
endfunction()
