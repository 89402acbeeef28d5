# Fails when a file of a floor includes what its floor may not: a path that
# climbs out of its include root ("../"), or, in a floor kept to the standard
# library, any header that is not the C++ standard library's (a POSIX one,
# say). Which project headers a floor finds at all is its include path's
# business (cmake/floors.cmake).
#
#   cmake -DRULES=<file> -P check_layer_includes.cmake
#
# The rules file sets LAYER (its name), FILES (the files to read) and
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
      if(CMAKE_MATCH_1 MATCHES "\\.\\./")
        string(APPEND faults "\n  ${file}: \"${CMAKE_MATCH_1}\"")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      if(STANDARD_ONLY AND NOT CMAKE_MATCH_1 IN_LIST standard_headers)
        string(APPEND faults "\n  ${file}: <${CMAKE_MATCH_1}>")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  if(STANDARD_ONLY)
    set(system "the C++ standard library's headers only")
  else()
    set(system "any system header")
  endif()
  message(FATAL_ERROR "The ${LAYER} floor may include the headers of the floors it links, by their own roots, and ${system}; these reach beyond:${faults}")
endif()
