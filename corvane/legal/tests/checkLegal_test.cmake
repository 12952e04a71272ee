# The legal-notices check against changed copies of the notices: the list as it stands passes; a
# list that leaves out a library the cutter loads only through others (FreeType, through
# Fontconfig and Qt), names one it does not load, or gives a library the wrong package fails and
# says which.
#   cmake -DCHECK=<checkLegal.cmake> -DLIBRARIES=<libraries.txt> -DBINARIES=<file|file|...>
#         -DWORK=<folder> -P checkLegal_test.cmake

cmake_minimum_required(VERSION 3.25)

file(READ "${LIBRARIES}" notices)
string(REGEX REPLACE "\nFreeType\\|[^\n]*" "" withoutFreeType "${notices}")
string(REPLACE "|libfreetype6\n" "|libfontconfig1\n" wrongPackage "${notices}")
set(withStranger "${notices}Stranger|libstranger.so|libstranger0\n")

# name | list | what the check must say, empty when it must pass
set(cases
  "as it stands|notices|"
  "without FreeType|withoutFreeType|the cutter loads libfreetype.so.6, which the legal notices do not name"
  "with a library nothing loads|withStranger|the legal notices name Stranger, which the cutter does not load"
  "with FreeType's package wrong|wrongPackage|whose copyright the notices of FreeType do not carry")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 variable)
  list(LENGTH fields n)
  set(expected "")
  if(n GREATER 2)
    list(GET fields 2 expected)
  endif()
  string(MAKE_C_IDENTIFIER "${name}" id)
  file(WRITE "${WORK}/${id}.txt" "${${variable}}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DLIBRARIES=${WORK}/${id}.txt "-DBINARIES=${BINARIES}" -P ${CHECK}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " said "${out}${err}")
  if(expected STREQUAL "")
    if(failed)
      list(APPEND failures "${name}: the check failed: ${said}")
    endif()
  elseif(NOT failed)
    list(APPEND failures "${name}: the check passed")
  else()
    string(FIND "${said}" "${expected}" at)
    if(at LESS 0)
      list(APPEND failures "${name}: the check did not say \"${expected}\": ${said}")
    endif()
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "legal-notices check:\n  ${text}")
endif()
