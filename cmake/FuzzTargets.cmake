# Fuzz targets: one per reader of outside bytes, built from its LLVMFuzzerTestOneInput.
#
# v_add_fuzz_target(<target> SOURCES <files> LIBRARIES <libraries> [DEPENDS <targets>]
#                   [LABEL <ctest label>] [FLAGS <libFuzzer options>])
#
# Its kept inputs live beside its tests (in the folder's tests/ when the target is made from the
# folder itself): fuzz/<target>/seeds, a few small valid inputs, and fuzz/<target>/failures,
# every input that ever made it fail. The fuzz tree (-DV_FUZZ=ON, clang)
# links it with libFuzzer for `make fuzz`, which passes FLAGS; every other tree links it with a
# driver that runs each kept input once, as the test <target>.

if(V_FUZZ)
  add_custom_target(fuzz_targets)
  # The runner's list: one line per target, "<target>|<inputs folder>|<options>".
  set(V_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz-targets.txt)
  file(WRITE ${V_FUZZ_LIST} "")
endif()

function(v_add_fuzz_target target)
  cmake_parse_arguments(F "" "LABEL" "SOURCES;LIBRARIES;DEPENDS;FLAGS" ${ARGN})
  if(NOT F_LABEL)
    set(F_LABEL unit)
  endif()
  set(inputs ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${target})
  if(NOT EXISTS ${inputs} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/${target})
    set(inputs ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/${target})
  endif()
  if(NOT EXISTS ${inputs}/seeds)
    message(FATAL_ERROR "v_add_fuzz_target(${target}): no seeds in ${inputs}/seeds")
  endif()
  add_executable(${target} ${F_SOURCES})
  target_link_libraries(${target} PRIVATE ${F_LIBRARIES} vtest_fuzz vbuild_options)
  if(F_DEPENDS)
    add_dependencies(${target} ${F_DEPENDS})
  endif()
  if(V_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_targets ${target})
    string(REPLACE ";" " " flags "${F_FLAGS}")
    file(APPEND ${V_FUZZ_LIST} "${target}|${inputs}|${flags}\n")
  else()
    target_link_libraries(${target} PRIVATE vtest_fuzz_replay)
    add_test(NAME ${target} COMMAND ${target} ${inputs}/seeds ${inputs}/failures)
    set_tests_properties(${target} PROPERTIES LABELS ${F_LABEL})
  endif()
endfunction()
