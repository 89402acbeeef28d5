# The floors of the program, each a folder and a static library that sees
# only what it links: a floor's headers lie under its own include root
# (<floor>/include/<floor>/), which is on the include path of the floors that
# link it and of no other, so a header of a floor not linked is not found.
#
#   floor       what it holds                                         links
#   base        cells, frames, keys, code page 437, UTF-8, bytes
#   extended    the x87 unit's extended arithmetic
#   console     the run time: text screen, line entry, numbers        base
#   calculator  the calculator and its session                        console, extended
#   protocol    the terminal's bytes: frames to bytes, bytes to keys  base
#   model       the design model: circuits, parts, the equaliser      calculator (its reactance rule)
#   report      quantities, tables, netlists, parts lists, plots      model, base (UTF-8)
#   cli         the design commands: arguments to requests to reports report, model
#   posix       the POSIX edge: descriptors, terminal, signals, files base, protocol, cli (its world)
#   app         the terminal program                                  calculator, protocol, posix, cli
#   web         the page (its own build, web/CMakeLists.txt)          calculator, cli
#
# The floors below the edges (all but posix, app and web) include no header
# outside the C++ standard library's and call no function of the system
# (tests/layers/ checks both); their edges hand them bytes, files and time.
#
# Included by the program's build and by the page's, with GYRATOR_ROOT the
# top of the source tree.

set(GYRATOR_LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_layer_includes.cmake)

# gyrator_floor(<name> [EDGE] [PUBLIC <floors...>] [PRIVATE <floors...>])
# Called in the floor's own CMakeLists.txt: the library gyrator_<name> of the
# folder's sources, its include root, the floors it links (by name). Without
# EDGE the floor is kept to the standard library: a file that includes any
# other header, or climbs out of its root with "../", stops the build.
function(gyrator_floor name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EDGE" "" "PUBLIC;PRIVATE")
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  add_library(gyrator_${name} STATIC ${sources})
  target_include_directories(gyrator_${name} PUBLIC ${dir}/include)
  list(TRANSFORM arg_PUBLIC PREPEND gyrator_)
  list(TRANSFORM arg_PRIVATE PREPEND gyrator_)
  target_link_libraries(gyrator_${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})

  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.hpp)
  set(rules ${CMAKE_BINARY_DIR}/floors/${name}.cmake)
  set(stamp ${CMAKE_BINARY_DIR}/floors/${name}.checked)
  if(arg_EDGE)
    set(standard OFF)
  else()
    set(standard ON)
  endif()
  file(WRITE ${rules} "set(LAYER \"${name}\")\nset(FILES \"${files}\")\nset(STANDARD_ONLY ${standard})\n")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -P ${GYRATOR_LAYER_CHECK}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${rules} ${GYRATOR_LAYER_CHECK}
    COMMENT "Checking the includes of ${name}"
    VERBATIM)
  add_custom_target(gyrator_${name}_includes DEPENDS ${stamp})
  add_dependencies(gyrator_${name} gyrator_${name}_includes)
endfunction()

# The floors that both programs link: the calculator and what it stands on.
function(gyrator_add_calculator_floors)
  foreach(floor base extended console calculator)
    add_subdirectory(${GYRATOR_ROOT}/${floor} ${CMAKE_BINARY_DIR}/${floor})
  endforeach()
endfunction()

# The design mode's floors: its model, its reports, its command line.
function(gyrator_add_design_floors)
  foreach(floor model report cli)
    add_subdirectory(${GYRATOR_ROOT}/${floor} ${CMAKE_BINARY_DIR}/${floor})
  endforeach()
endfunction()
