# Run after every link of Corvane: the legal notices (libraries.txt) must name exactly the open
# libraries that a user of the cutter receives with it, and the copyright files of the Debian
# packages those come from.
#
# The rule: every shared object that the system's loader maps when Corvane starts, as ldd reads it
# for Corvane, Strelka.so and libplatform.so, whether one of them links it directly or it comes in
# through another library (FreeType through Fontconfig and Qt). Each such library's code runs in
# the cutter, and its licence asks that its notice goes with it, however it was reached. Not named:
# the C library and the compiler's runtimes (the C++ library, libgcc, OpenMP), which are the
# system's own, and the sanitizers' runtimes of the test trees. So the answer is the same in every
# tree and build type: it does not depend on which libraries the linker keeps as direct needs
# (Debian's compiler drops unused ones, except under the sanitizers), only on what is loaded.
#   cmake -DLIBRARIES=<libraries.txt> -DBINARIES=<file|file|...> -P checkLegal.cmake

cmake_minimum_required(VERSION 3.25)

set(runtime "^(libc|libm|libdl|librt|libpthread|libresolv|libutil|libmvec|libanl|libstdc\\+\\+|libgcc_s|libgomp|libatomic|libasan|libubsan|libtsan|liblsan|ld-linux[^.]*)\\.so")
string(REPLACE "|" ";" BINARIES "${BINARIES}")
set(own "^(Strelka\\.so|libplatform\\.so)$")

file(STRINGS "${LIBRARIES}" lines)
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 0 name)
  list(GET fields 1 prefixes)
  list(GET fields 2 packages)
  string(STRIP "${name}" name)
  string(MAKE_C_IDENTIFIER "${name}" id)
  separate_arguments(prefixes_${id} UNIX_COMMAND "${prefixes}")
  separate_arguments(packages_${id} UNIX_COMMAND "${packages}")
  list(APPEND names "${name}")
endforeach()

# What the loader maps for each file, by the names the files ask for and the paths it found.
set(loaded "")
foreach(binary IN LISTS BINARIES)
  execute_process(COMMAND ldd "${binary}" OUTPUT_VARIABLE mapped RESULT_VARIABLE failed ERROR_VARIABLE why)
  if(failed)
    message(FATAL_ERROR "legal notices: ldd cannot read ${binary}: ${why}")
  endif()
  string(REGEX MATCHALL "[^\n\t ]+ => [^\n]+" entries "${mapped}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE " => .*" "" soname "${entry}")
    string(REGEX REPLACE ".* => ([^ ]+).*" "\\1" path "${entry}")
    if(soname MATCHES "${runtime}" OR soname MATCHES "${own}")
      continue()
    endif()
    if(path STREQUAL "not")
      message(FATAL_ERROR "legal notices: ${binary} needs ${soname}, which the loader does not find")
    endif()
    file(REAL_PATH "${path}" real)
    list(APPEND loaded "${soname}|${real}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES loaded)

# The packages of all of them in one question: with the merged /usr, a library of /usr/lib may
# be registered under /lib, so both forms are asked.
set(asked "")
foreach(item IN LISTS loaded)
  string(REGEX REPLACE "^[^|]*\\|" "" real "${item}")
  list(APPEND asked "${real}")
  if(real MATCHES "^/usr(/lib/.*)$")
    list(APPEND asked "${CMAKE_MATCH_1}")
  endif()
endforeach()
execute_process(COMMAND dpkg -S ${asked} OUTPUT_VARIABLE owners ERROR_QUIET)
string(REPLACE "\n" ";" owners "${owners}")

set(used "")
set(problems "")
foreach(item IN LISTS loaded)
  string(REGEX REPLACE "\\|.*" "" soname "${item}")
  string(REGEX REPLACE "^[^|]*\\|" "" real "${item}")
  set(owner "")
  foreach(name IN LISTS names)
    string(MAKE_C_IDENTIFIER "${name}" id)
    foreach(prefix IN LISTS prefixes_${id})
      string(FIND "${soname}" "${prefix}" at)
      if(at EQUAL 0)
        set(owner "${name}")
      endif()
    endforeach()
  endforeach()
  if(owner STREQUAL "")
    list(APPEND problems "the cutter loads ${soname}, which the legal notices do not name")
    continue()
  endif()
  list(APPEND used "${owner}")
  # The Debian package the shared object comes from must be one whose copyright is shown.
  string(REGEX REPLACE "^/usr(/lib/.*)$" "\\1" short "${real}")
  set(package "")
  foreach(line IN LISTS owners)
    if(line MATCHES "^([^:,]+)(:[^:]+)?: (.+)$")
      set(candidate "${CMAKE_MATCH_1}")
      if(CMAKE_MATCH_3 STREQUAL real OR CMAKE_MATCH_3 STREQUAL short)
        set(package "${candidate}")
      endif()
    endif()
  endforeach()
  string(MAKE_C_IDENTIFIER "${owner}" id)
  if(NOT package IN_LIST packages_${id})
    list(APPEND problems
         "the cutter loads ${soname} from package '${package}', whose copyright the notices of ${owner} do not carry")
  endif()
endforeach()

foreach(name IN LISTS names)
  if(NOT name IN_LIST used)
    list(APPEND problems "the legal notices name ${name}, which the cutter does not load")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "legal notices (corvane/legal/libraries.txt) out of date:\n  ${text}")
endif()
