# One interface target carries warnings, sanitizers and visibility; every target links it.
add_library(vbuild_options INTERFACE)
target_include_directories(vbuild_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(vbuild_options INTERFACE -Wall -Wextra)
# The framework is compiled into each deliverable; nothing leaks out unless exported on purpose.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

if(V_SANITIZE)
  target_compile_options(vbuild_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vbuild_options INTERFACE -fsanitize=address,undefined)
endif()

# Shared objects bind their own symbols first, so two copies of the framework never mix.
function(v_shared_object target)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
endfunction()
