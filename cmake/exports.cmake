# The shared library exports the C API and nothing else: a linker version
# script lists every function the public headers declare, so the engine's
# own C++ symbols and globals stay private and cannot be bound to by accident
# (or clash with a program's own names). The static library keeps the same
# names global (QV_EXPORT_LIST, one a line).
file(GLOB QV_PUBLIC_HEADERS ${CMAKE_SOURCE_DIR}/include/qvlib/*.h)
set(QV_EXPORTS)
foreach(header ${QV_PUBLIC_HEADERS})
  file(STRINGS ${header} decls REGEX "^[A-Za-z_][A-Za-z0-9_ *]*[ *][A-Za-z_][A-Za-z0-9_]*\\(")
  foreach(decl ${decls})
    string(REGEX REPLACE "^[^(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\\(.*" "\\1" name "${decl}")
    list(APPEND QV_EXPORTS ${name})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES QV_EXPORTS)
list(SORT QV_EXPORTS)
list(JOIN QV_EXPORTS ";\n    " QV_EXPORT_LINES)
set(QV_EXPORT_MAP ${CMAKE_BINARY_DIR}/generated/qvlib.map)
file(CONFIGURE OUTPUT ${QV_EXPORT_MAP} CONTENT "{\n  global:\n    ${QV_EXPORT_LINES};\n  local: *;\n};\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_PUBLIC_HEADERS})
list(JOIN QV_EXPORTS "\n" QV_EXPORT_NAMES)
set(QV_EXPORT_LIST ${CMAKE_BINARY_DIR}/generated/qvlib.exports)
file(CONFIGURE OUTPUT ${QV_EXPORT_LIST} CONTENT "${QV_EXPORT_NAMES}\n")
