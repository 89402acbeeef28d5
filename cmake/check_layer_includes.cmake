# Fails when a file of a layer includes what its layer may not: a header of a
# layer above it or beside it, a path that climbs out ("../"), or, in a layer
# kept to the standard library, any header that is not the C++ standard
# library's (a POSIX one, say).
#
#   cmake -DRULES=<file> -P check_layer_includes.cmake
#
# The rules file sets LAYER (its name), FILES (the files to read), MAY_INCLUDE
# (the folders, or single headers, whose project headers it may include) and
# STANDARD_ONLY (ON: system headers only from the C++ standard library).
cmake_minimum_required(VERSION 3.25)
include(${RULES})

set(standard_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono
  cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine
  csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque
  exception execution filesystem format forward_list fstream functional future initializer_list
  iomanip ios iosfwd iostream istream iterator latch limits list locale map memory memory_resource
  mutex new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator
  semaphore set shared_mutex source_location span sstream stack stdexcept stop_token streambuf
  string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version)

set(faults "")
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(header ${CMAKE_MATCH_1})
      set(allowed OFF)
      if(NOT header MATCHES "\\.\\./")
        foreach(place IN LISTS MAY_INCLUDE)
          if(header STREQUAL place OR header MATCHES "^${place}/")
            set(allowed ON)
          endif()
        endforeach()
      endif()
      if(NOT allowed)
        string(APPEND faults "\n  ${file}: \"${header}\"")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(header ${CMAKE_MATCH_1})
      if(STANDARD_ONLY AND NOT header IN_LIST standard_headers)
        string(APPEND faults "\n  ${file}: <${header}>")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN MAY_INCLUDE ", " places)
  if(STANDARD_ONLY)
    set(system "and the C++ standard library's headers only")
  else()
    set(system "and any system header")
  endif()
  message(FATAL_ERROR "The ${LAYER} layer may include the headers of ${places} ${system}; these reach beyond:${faults}")
endif()
