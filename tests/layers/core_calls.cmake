cmake_minimum_required(VERSION 3.25)
# The floors below the edges call no function of the system: none of these POSIX functions is
# among the symbols their libraries leave for the linker (the edges call them).
#   cmake -DNM=<nm> -DLIBRARIES=<a;b;c> -P core_calls.cmake
set(system_functions
  read write readv writev open openat close lseek poll ppoll select pselect ioctl fcntl isatty
  tcgetattr tcsetattr tcdrain tcflush dup dup2 dup3 pipe pipe2 fork vfork execv execvp execve
  waitpid wait4 kill signal sigaction sigprocmask pthread_sigmask raise alarm nanosleep
  clock_nanosleep usleep sleep mmap socket connect)
string(REPLACE "," ";" LIBRARIES "${LIBRARIES}")
execute_process(COMMAND ${NM} -u ${LIBRARIES} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${LIBRARIES}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  # "                 U name" (or "name@VERSION"), one undefined symbol a line.
  if(line MATCHES "^[ \t]*U[ \t]+([^@ \t]+)")
    if(CMAKE_MATCH_1 IN_LIST system_functions)
      list(APPEND found ${CMAKE_MATCH_1})
    endif()
  endif()
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  message(FATAL_ERROR "a floor below the edges calls the system itself: ${found}")
endif()
