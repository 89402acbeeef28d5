# The layers of the program, each a CMake target, and the one direction of
# their includes, checked before each layer builds:
#
#   platform/pure   cells to bytes, keys, cp437, arithmetic      the C++ standard library only
#   console         the run time: screen, line entry, numbers   + platform/pure
#   calculator      the calculator and its session              + console
#   design          the design commands and circuit models      the C++ standard library only
#   platform/posix  the terminal's edge and the program's entry  everything above, and POSIX
#   web             the page's edge                             the core, and emscripten
#
# The core (calculator, console, platform/pure) reads no descriptor and
# includes no POSIX header: its edges hand it its bytes (platform::ByteSource,
# platform::ByteSink) and show its frames.
#
# Included by the program's build and by the page's (web/CMakeLists.txt),
# with GYRATOR_ROOT the top of the source tree.

set(GYRATOR_LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_layer_includes.cmake)

# gyrator_check_layer(<target> LAYER <folder> MAY_INCLUDE <folders...> [STANDARD_ONLY])
# Makes <target> build only once every file in the layer's folder keeps to
# the rule. Each layer is checked once, however many targets it has.
function(gyrator_check_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STANDARD_ONLY" "LAYER" "MAY_INCLUDE")
  string(REPLACE "/" "_" name ${arg_LAYER})
  set(check gyrator_layer_${name})
  if(NOT TARGET ${check})
    file(GLOB files CONFIGURE_DEPENDS ${GYRATOR_ROOT}/${arg_LAYER}/*.cpp ${GYRATOR_ROOT}/${arg_LAYER}/*.hpp)
    set(rules ${CMAKE_BINARY_DIR}/layers/${name}.cmake)
    set(stamp ${CMAKE_BINARY_DIR}/layers/${name}.checked)
    file(WRITE ${rules}
      "set(LAYER \"${arg_LAYER}\")\nset(FILES \"${files}\")\n"
      "set(MAY_INCLUDE \"${arg_MAY_INCLUDE}\")\nset(STANDARD_ONLY ${arg_STANDARD_ONLY})\n")
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -P ${GYRATOR_LAYER_CHECK}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${files} ${rules} ${GYRATOR_LAYER_CHECK}
      COMMENT "Checking the includes of ${arg_LAYER}"
      VERBATIM)
    add_custom_target(${check} DEPENDS ${stamp})
  endif()
  add_dependencies(${target} ${check})
endfunction()

# The core, as the terminal's program and the page both link it.
function(gyrator_add_core)
  # What every layer needs of the pure platform.
  add_library(gyrator_pure STATIC ${GYRATOR_ROOT}/platform/pure/cp437.cpp ${GYRATOR_ROOT}/platform/pure/extended.cpp)
  target_include_directories(gyrator_pure PUBLIC ${GYRATOR_ROOT})
  gyrator_check_layer(gyrator_pure LAYER platform/pure MAY_INCLUDE platform/pure STANDARD_ONLY)

  file(GLOB console_sources CONFIGURE_DEPENDS ${GYRATOR_ROOT}/console/*.cpp)
  add_library(gyrator_console STATIC ${console_sources})
  target_link_libraries(gyrator_console PUBLIC gyrator_pure)
  gyrator_check_layer(gyrator_console LAYER console MAY_INCLUDE console platform/pure STANDARD_ONLY)

  file(GLOB calculator_sources CONFIGURE_DEPENDS ${GYRATOR_ROOT}/calculator/*.cpp)
  add_library(gyrator_calculator STATIC ${calculator_sources})
  target_link_libraries(gyrator_calculator PUBLIC gyrator_console)
  gyrator_check_layer(gyrator_calculator LAYER calculator MAY_INCLUDE calculator console platform/pure STANDARD_ONLY)

  add_library(gyrator_core INTERFACE)
  target_link_libraries(gyrator_core INTERFACE gyrator_calculator)
endfunction()
