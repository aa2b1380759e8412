# `cmake --install BUILD --prefix PREFIX` puts folian-convert into PREFIX/bin, and the
# installed program runs.
#   cmake -DBUILD=... -DPREFIX=... -DPROGRAM=folian-convert [-DEMULATOR=...] -P install-check.cmake
# EMULATOR, where given, starts the program (a build for another processor).
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${said}")
endif()
set(program "${PREFIX}/bin/${PROGRAM}")
if(NOT EXISTS "${program}")
  message(FATAL_ERROR "${program} was not installed")
endif()
execute_process(COMMAND ${EMULATOR} "${program}" --version RESULT_VARIABLE ran OUTPUT_VARIABLE version)
if(NOT ran EQUAL 0 OR NOT version MATCHES "^folian-convert [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "${program} --version: ${ran} '${version}'")
endif()
file(REMOVE_RECURSE "${PREFIX}")
