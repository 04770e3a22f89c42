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
include(${CMAKE_CURRENT_LIST_DIR}/nm_symbols.cmake)

set(whole ${OUT}.whole.o)
run(${LD} -r -o ${whole} @${OBJECT_LIST})
read_global_definitions(${NM} ${whole} strong weak)
file(READ ${EXPORTS} keep)
foreach(name ${weak})
  string(APPEND keep "${name}\n")
endforeach()
file(WRITE ${OUT}.keep "${keep}")
run(${OBJCOPY} --keep-global-symbols=${OUT}.keep ${whole} ${OUT})
file(REMOVE ${whole})
