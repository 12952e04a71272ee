# One interface target carries warnings, sanitizers and visibility; every target links it.
add_library(vbuild_options INTERFACE)
target_include_directories(vbuild_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(vbuild_options INTERFACE -Wall -Wextra)
# Debian's compiler links only the libraries a program or library really uses, but not under the
# sanitizers; said for every tree, the trees link the same libraries and load the same ones.
target_link_options(vbuild_options INTERFACE -Wl,--as-needed)
# mold links the large test programs several times faster than the system's linker; it is used
# wherever it is installed (scripts/install-deps brings it).
find_program(V_MOLD mold)
if(V_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# The optimised tree is optimised across its files as well: a line the expert station relays
# passes through the message loop, the command dispatch, the logs and the port, each a few small
# calls in files of their own, and compiled as a whole they cost the relay about a tenth less.
# The sanitizer, thread-sanitizer and fuzz trees stay as they are: they are for finding faults.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT V_IPO OUTPUT V_IPO_WHY LANGUAGES C CXX)
  if(V_IPO)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  else()
    message(STATUS "The optimised tree is built without link-time optimisation: ${V_IPO_WHY}")
  endif()
endif()

# The framework is compiled into each deliverable; nothing leaks out unless exported on purpose.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

if(V_SANITIZE)
  target_compile_options(vbuild_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vbuild_options INTERFACE -fsanitize=address,undefined)
endif()

# The thread sanitizer's tree (`make tsan`) builds what the link tests need and runs them: data
# races between a port's users and its service thread show there.
if(V_TSAN AND (V_SANITIZE OR V_FUZZ))
  message(FATAL_ERROR "V_TSAN cannot be combined with V_SANITIZE or V_FUZZ")
endif()
if(V_TSAN)
  target_compile_options(vbuild_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vbuild_options INTERFACE -fsanitize=thread)
endif()

# Shared objects bind their own symbols first, so two copies of the framework never mix.
function(v_shared_object target)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
  # clang keeps the sanitizers' runtime in the program that loads the object: the fuzz tree's
  # shared objects leave those names to it.
  if(NOT V_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# libFuzzer comes with clang; the normal gcc build never sees the fuzz targets.
if(V_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "V_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
endif()
if(V_FUZZ AND V_SANITIZE)
  message(FATAL_ERROR "V_FUZZ brings its own sanitizers: configure it without V_SANITIZE")
endif()
if(V_FUZZ)
  # All of our code carries the fuzzer's coverage and the sanitizers, the libraries and plug-ins
  # a target loads included; only the fuzz targets link libFuzzer itself (v_add_fuzz_target).
  target_compile_options(vbuild_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vbuild_options INTERFACE -fsanitize=address,undefined)
endif()
