# cmake -P script: the single object of the static library. The engine's
# objects are linked into one relocatable object (ld -r), whose global
# definitions are then cut down to the C API: every other strong definition
# (the engine's records such as Input or MainWindow, its C++ functions)
# becomes local, so the names of a program linked statically never clash
# with the engine's, as with the shared library. Weak definitions stay
# global: they are the inline functions and template instances that any
# C++ object may carry a copy of, and the linker merges them by name.
# Inputs: LD, OBJCOPY, NM, OBJECT_LIST (a response file naming the
# objects), EXPORTS (the C API, one name a line), OUT.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
endfunction()

set(whole ${OUT}.whole.o)
run(${LD} -r -o ${whole} @${OBJECT_LIST})
run(${NM} --defined-only --extern-only --format=posix ${whole})
string(REPLACE "\n" ";" lines "${run_out}")
file(READ ${EXPORTS} keep)
foreach(line ${lines})
  # "name type value size": W/V weak, u unique (statics of inline functions)
  if(line MATCHES "^([^ ]+) [WVu] ")
    string(APPEND keep "${CMAKE_MATCH_1}\n")
  endif()
endforeach()
file(WRITE ${OUT}.keep "${keep}")
run(${OBJCOPY} --keep-global-symbols=${OUT}.keep ${whole} ${OUT})
file(REMOVE ${whole})
