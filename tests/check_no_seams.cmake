# The shipped shared object carries no test seam: none of the symbols of
# seams/test_seams.h, exported or local.
execute_process(COMMAND ${NM} -C ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]*korvane::seam::[^\n]*" hooks "${out}")
if(hooks)
  string(REPLACE ";" "\n" hooks "${hooks}")
  message(FATAL_ERROR "test seams in the shipped library:\n${hooks}")
endif()
