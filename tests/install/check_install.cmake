# cmake -P script: install, build the C consumer three ways, run each, and
# run the installed game away from the source tree.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/nm_symbols.cmake)

# The engine's environment for a short headless run in its own folder.
set(headless ${CMAKE_COMMAND} -E env QV_PLATFORM=headless SDL_AUDIODRIVER=dummy
    XDG_RUNTIME_DIR=${WORK_DIR})

function(run_consumer exe)
  run(${headless} QV_MAX_FRAMES=3 ${CMAKE_COMMAND} -E chdir ${WORK_DIR} ${exe})
  if(NOT run_out MATCHES "3 frames")
    message(FATAL_ERROR "${exe}: unexpected output: ${run_out}")
  endif()
endfunction()

# The same program on the GL device (the headless backend's surfaceless EGL
# context, Mesa's rasteriser allowed): a static link must bring everything
# the device needs, its shader archive included, and the log says the
# device was made ("Driver:OpenGL ..." follows a created device only).
function(run_consumer_gl exe)
  get_filename_component(name ${exe} NAME)
  set(dir ${WORK_DIR}/gl_${name})
  file(MAKE_DIRECTORY ${dir})
  run(${headless} QV_MAX_FRAMES=3 QV_GL=1 QV_RENDERER=gl LIBGL_ALWAYS_SOFTWARE=1
      ${CMAKE_COMMAND} -E chdir ${dir} ${exe} --log)
  if(NOT run_out MATCHES "3 frames")
    message(FATAL_ERROR "${exe} on the GL device: unexpected output: ${run_out}")
  endif()
  file(READ ${dir}/Log.txt log)
  if(NOT log MATCHES "Driver:OpenGL")
    message(FATAL_ERROR "${exe}: the GL device was not created; its log:\n${log}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/qvlib.h include/qvlib/core.h ${LIBDIR}/libqvlib.a ${LIBDIR}/pkgconfig/qvlib.pc
          bin/quadrix share/quadrix/media/logo.png)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# A sanitized library needs the sanitizer runtime in the program too.
set(cflags)
if(SANITIZE)
  set(cflags -fsanitize=address,undefined)
endif()
list(JOIN cflags " " cflags_string)

# 1. find_package from a C-only CMake project built with gcc.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_C_COMPILER=gcc -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_PREFIX_PATH=${prefix}
    "-DCMAKE_C_FLAGS=${cflags_string}" "-DCMAKE_EXE_LINKER_FLAGS=${cflags_string}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run_consumer(${WORK_DIR}/build/qv_consumer)
run_consumer_gl(${WORK_DIR}/build/qv_consumer)

# 2. pkg-config --static: gcc with nothing but the flags qvlib.pc gives. The
# archive sits alone in its folder so the linker cannot pick the shared one.
set(pc ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig pkg-config)
file(MAKE_DIRECTORY ${WORK_DIR}/static)
file(COPY ${prefix}/${LIBDIR}/libqvlib.a DESTINATION ${WORK_DIR}/static)
run(${pc} --cflags --libs --static --define-variable=libdir=${WORK_DIR}/static qvlib)
separate_arguments(static_flags UNIX_COMMAND "${run_out}")
run(gcc ${cflags} ${CONSUMER_DIR}/main.c -o ${WORK_DIR}/consumer_static ${static_flags})
run_consumer(${WORK_DIR}/consumer_static)
run_consumer_gl(${WORK_DIR}/consumer_static)

# 3. The shared library, found by its soname at run time.
if(SHARED)
  run(${pc} --cflags --libs qvlib)
  separate_arguments(shared_flags UNIX_COMMAND "${run_out}")
  run(gcc ${cflags} ${CONSUMER_DIR}/main.c -o ${WORK_DIR}/consumer_shared ${shared_flags}
      -Wl,-rpath,${prefix}/${LIBDIR})
  run(readelf -d ${WORK_DIR}/consumer_shared)
  if(NOT run_out MATCHES "NEEDED[^\n]*libqvlib\\.so\\.[0-9]+\\]")
    message(FATAL_ERROR "consumer_shared does not load libqvlib.so by soname:\n${run_out}")
  endif()
  run_consumer(${WORK_DIR}/consumer_shared)
  # Only the C API is exported: no C++ symbol and none of the engine's globals.
  run(nm -D --defined-only ${prefix}/${LIBDIR}/libqvlib.so)
  if(run_out MATCHES " _Z" OR run_out MATCHES " [BD] " OR NOT run_out MATCHES " T StartEngine\n")
    message(FATAL_ERROR "libqvlib.so exports more (or less) than the C API:\n${run_out}")
  endif()
endif()

# The installed game started from a folder without media finds its own: the
# title frame equals the one a run from the source tree dumps.
set(script ${WORK_DIR}/title.script)
file(WRITE ${script} "340 dump title\n")
set(game_env ${headless} QV_INPUT_SCRIPT=${script} QV_MAX_FRAMES=342)
file(MAKE_DIRECTORY ${WORK_DIR}/elsewhere ${WORK_DIR}/frames_installed ${WORK_DIR}/frames_source)
run(${game_env} QV_FRAME_DIR=${WORK_DIR}/frames_installed
    ${CMAKE_COMMAND} -E chdir ${WORK_DIR}/elsewhere ${prefix}/bin/quadrix)
run(${game_env} QV_FRAME_DIR=${WORK_DIR}/frames_source
    ${CMAKE_COMMAND} -E chdir ${SOURCE_DIR} ${BUILD_DIR}/bin/quadrix)
run(${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/frames_installed/title.png
    ${WORK_DIR}/frames_source/title.png)

# A game with no media anywhere says so.
file(MAKE_DIRECTORY ${WORK_DIR}/bare/bin)
file(COPY ${BUILD_DIR}/bin/quadrix DESTINATION ${WORK_DIR}/bare/bin)
run(${headless} QV_MAX_FRAMES=2 ${CMAKE_COMMAND} -E chdir ${WORK_DIR}/elsewhere ${WORK_DIR}/bare/bin/quadrix)
if(NOT run_err MATCHES "quadrix: no media found")
  message(FATAL_ERROR "no word about missing media on stderr: ${run_err}")
endif()

# The static archive has the shared library's public surface: its only
# strong global definitions are the C API (the engine's records and C++
# functions are local to it), so a C program with globals named like the
# engine's own (Input, MainWindow, ...) links statically and runs.
file(STRINGS ${BUILD_DIR}/generated/qvlib.exports api)
read_global_definitions(nm ${prefix}/${LIBDIR}/libqvlib.a strong_globals weak_globals)
set(extra)
foreach(name ${strong_globals})
  list(FIND api ${name} at)
  if(at LESS 0)
    list(APPEND extra ${name})
  endif()
endforeach()
list(FIND strong_globals StartEngine at)
if(extra OR at LESS 0)
  message(FATAL_ERROR "libqvlib.a defines globals beyond the C API: ${extra}")
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/names)
file(COPY ${prefix}/${LIBDIR}/libqvlib.a DESTINATION ${WORK_DIR}/names)
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig
    pkg-config --cflags --libs --static --define-variable=libdir=${WORK_DIR}/names qvlib)
separate_arguments(names_flags UNIX_COMMAND "${run_out}")
run(gcc ${cflags} ${SOURCE_DIR}/tests/install/names/names.c -o ${WORK_DIR}/names/names_static ${names_flags})
run_consumer(${WORK_DIR}/names/names_static)

# The HTML reference comes with the package wherever the build made it.
if(EXISTS ${BUILD_DIR}/docs/html/index.html AND NOT EXISTS ${prefix}/share/doc/QvLib/html/index.html)
  message(FATAL_ERROR "the HTML reference was built but not installed (share/doc/QvLib/html)")
endif()
