cmake_minimum_required(VERSION 3.25)
# The include check on a small tree that breaks each rule once: it must fail, name every
# forbidden include with its file, and pass the allowed ones by.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DTOP=${FIXTURE} -DTREE=${FIXTURE} "-DPUBLIC=win.h;types.h"
          -P ${CHECK}
  RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks the rules")
endif()
foreach(expected
    "win/geometry/backend.cpp includes \"win/x11/x11.h\""
    "win/x11/program.cpp includes \"shell/mainwnd.h\""
    "shell/internal.cpp includes \"win/geometry/region.h\"")
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not reported: ${expected}\n${err}")
  endif()
endforeach()
foreach(allowed "fine.cpp" "win/geometry/rect.h\"" "win/win.h")
  string(FIND "${err}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "reported although allowed: ${allowed}\n${err}")
  endif()
endforeach()
