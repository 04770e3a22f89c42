# Runs one example headless in a fresh folder and compares the frame it
# dumps with its golden image.
#   EXE      the example            NAME    its name
#   WORK     a scratch folder       SOURCE  examples/ in the source tree
#   MEDIA    the media folder       FRAME   the dumped frame, relative to WORK
#   DIFF     frame_diff             QVPACK  qvpack (for the archive example)
#   EMULATOR what runs the programs of a cross build (empty: they run as they are)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/frames ${WORK}/run)

set(env QV_PLATFORM=headless XDG_RUNTIME_DIR=${WORK}/run QV_FRAME_DIR=${WORK}/frames
        --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QV_LOG
        --unset=QV_MAX_FRAMES --unset=QV_FRAME_EVERY --unset=QV_AUDIO_CAPTURE)
if(EXISTS ${SOURCE}/headless/${NAME}.script)
  list(APPEND env QV_INPUT_SCRIPT=${SOURCE}/headless/${NAME}.script)
else()
  # The capture example chooses its own frame folder.
  list(REMOVE_ITEM env QV_FRAME_DIR=${WORK}/frames)
  list(APPEND env --unset=QV_FRAME_DIR --unset=QV_INPUT_SCRIPT)
endif()

if(NAME STREQUAL "archive")
  # Pack the assets, then take the folder away: only the archive is left.
  file(COPY ${SOURCE}/assets DESTINATION ${WORK})
  file(COPY ${MEDIA}/logo.png DESTINATION ${WORK}/assets)
  execute_process(COMMAND ${EMULATOR} ${QVPACK} assets WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/assets.QVA)
    message(FATAL_ERROR "qvpack failed (${rc})")
  endif()
  file(REMOVE_RECURSE ${WORK}/assets)
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${EMULATOR} ${EXE} ${MEDIA}
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME} exited with ${rc}")
endif()
execute_process(COMMAND ${EMULATOR} ${DIFF} ${WORK}/${FRAME} ${SOURCE}/golden/${NAME}.png RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME}: the frame differs from golden/${NAME}.png (see ${WORK}/${FRAME})")
endif()
file(REMOVE_RECURSE ${WORK})
