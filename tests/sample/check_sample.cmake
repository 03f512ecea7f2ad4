# The bundled samples baked and converted, and every file made compared byte
# for byte with tests/sample/expected/, which the Linux build made. The Linux
# build runs this check too, so both hosts are held to the same bytes.
# Usage: cmake -DEMULATOR=<wine or empty> -DTINFILL=<exe> -DUNTIN=<exe>
#              -DEXAMPLES=<dir> -DEXPECTED=<dir> -DSCRATCH=<dir> -P check_sample.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(COPY ${EXAMPLES}/ DESTINATION ${SCRATCH})

function(run_step program argument)
  execute_process(COMMAND ${EMULATOR} ${program} ${argument} WORKING_DIRECTORY ${SCRATCH}
                  RESULT_VARIABLE exitCode OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "${program} ${argument}: exit ${exitCode}\n${out}${err}")
  if(NOT exitCode EQUAL 0)
    message(FATAL_ERROR "${program} ${argument} failed")
  endif()
endfunction()

function(expect_same made)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${made}
                          ${EXPECTED}/${made} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${SCRATCH}/${made} differs from ${EXPECTED}/${made}")
  endif()
  message(STATUS "${made}: byte-identical to ${EXPECTED}/${made}")
endfunction()

run_step(${TINFILL} fun)
expect_same(FUN.TIN)
run_step(${UNTIN} old)
expect_same(OLD.Dat)
run_step(${TINFILL} old)
expect_same(OLD.TIN)
