# Helpers for cmake -P scripts: a command that stops the script when it
# fails, and the global definitions of an object or archive as nm lists them.

# Runs a command; its output lands in run_out and run_err.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
  set(run_err "${err}" PARENT_SCOPE)
endfunction()

# The global definitions of `file`, in two lists: the strong ones, and the
# weak ones (W/V weak, u unique): inline functions, template instances and
# their statics, which any C++ object may carry a copy of and the linker
# merges by name.
function(read_global_definitions nm file strong_var weak_var)
  run(${nm} --defined-only --extern-only --format=posix ${file})
  string(REPLACE "\n" ";" lines "${run_out}")
  set(strong)
  set(weak)
  foreach(line ${lines})
    # "name type value size"; the name and the type are kept before the type
    # is tested, as a second MATCHES clears the first one's groups.
    if(line MATCHES "^([^ ]+) ([A-Za-z]) ")
      set(name ${CMAKE_MATCH_1})
      set(type ${CMAKE_MATCH_2})
      if(type MATCHES "[WVu]")
        list(APPEND weak ${name})
      else()
        list(APPEND strong ${name})
      endif()
    endif()
  endforeach()
  set(${strong_var} ${strong} PARENT_SCOPE)
  set(${weak_var} ${weak} PARENT_SCOPE)
endfunction()
