# Fails when one of the given programs needs Qt Widgets: the tests of the
# core libraries run without widgets, as those libraries do.
#   cmake -DPROGRAMS=<program;...> -P check_no_widgets.cmake
find_program(READELF readelf REQUIRED)
set(found "")
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${READELF} --dynamic ${program} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot read ${program}")
  endif()
  if(dynamic MATCHES "NEEDED[^\n]*libQt5Widgets")
    string(APPEND found "\n  ${program}")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "these tests of core libraries need Qt Widgets:${found}")
endif()
