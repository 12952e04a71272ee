# What every deliverable carries about itself: its version record and its resources.

# v_add_version_info(<target> FILE_VERSION a.b.c.d [PRODUCT_VERSION a.b.c.d]
#                    [PRODUCT_NAME text] [FILE_DESCRIPTION text] [ORIGINAL_FILENAME text])
# Compiles the version record into the target (platform/sys/version.h reads it back).
function(v_add_version_info target)
  cmake_parse_arguments(V "" "FILE_VERSION;PRODUCT_VERSION;PRODUCT_NAME;FILE_DESCRIPTION;ORIGINAL_FILENAME" "" ${ARGN})
  if(NOT V_FILE_VERSION)
    message(FATAL_ERROR "v_add_version_info(${target}): FILE_VERSION is required")
  endif()
  if(NOT V_PRODUCT_VERSION)
    set(V_PRODUCT_VERSION ${V_FILE_VERSION})
  endif()

  # a.b.c.d as the two words "a << 16 | b" and "c << 16 | d".
  foreach(kind FILE PRODUCT)
    string(REPLACE "." ";" parts "${V_${kind}_VERSION}.0.0.0")
    list(GET parts 0 a)
    list(GET parts 1 b)
    list(GET parts 2 c)
    list(GET parts 3 d)
    math(EXPR ms "(${a} << 16) | ${b}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR ls "(${c} << 16) | ${d}" OUTPUT_FORMAT HEXADECIMAL)
    set(${kind}_MS ${ms})
    set(${kind}_LS ${ls})
  endforeach()

  set(texts "")
  foreach(pair "FileVersion;${V_FILE_VERSION}" "ProductVersion;${V_PRODUCT_VERSION}"
               "ProductName;${V_PRODUCT_NAME}" "FileDescription;${V_FILE_DESCRIPTION}"
               "OriginalFilename;${V_ORIGINAL_FILENAME}")
    list(GET pair 0 key)
    list(LENGTH pair n)
    if(n GREATER 1)
      list(GET pair 1 value)
    else()
      set(value "")
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    # Separate literals, so that a digit after a terminator is not read into its escape.
    string(APPEND texts " u\"${key}\" u\"\\0\" u\"${value}\" u\"\\0\"")
  endforeach()

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(fileType 1) # an application
  else()
    set(fileType 2) # a library
  endif()

  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT [=[
// Made by v_add_version_info: the version record of @target@.
#include "platform/sys/version.h"

#include <cstddef>

namespace {

constexpr std::size_t kTexts = sizeof(@texts@) / sizeof(char16_t);

struct Record {
    platform::VersionRecordHeader header;
    VS_FIXEDFILEINFO fixed;
    char16_t texts[kTexts];
};

__attribute__((section(".vversion"), used)) const Record record = {
    {platform::kVersionRecordMagic, sizeof(Record)},
    {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, @FILE_MS@, @FILE_LS@, @PRODUCT_MS@, @PRODUCT_LS@, 0x3F, 0, 0x40004, @fileType@, 0, 0, 0},
   @texts@,
};

} // namespace
]=] @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# v_add_resources(<target> <type> <name> <file> [<type> <name> <file> ...])
# Compiles the files into the target as its resources (platform/sys/resources.h). A type or
# name that is a number becomes MAKEINTRESOURCEW of it; anything else is a text.
function(v_add_resources target)
  set(entries ${ARGN})
  list(LENGTH entries n)
  math(EXPR rest "${n} % 3")
  if(n EQUAL 0 OR NOT rest EQUAL 0)
    message(FATAL_ERROR "v_add_resources(${target}): give triples of type, name and file")
  endif()
  set(files "")
  set(i 2)
  while(i LESS n)
    list(GET entries ${i} f)
    get_filename_component(f "${f}" ABSOLUTE)
    list(APPEND files "${f}")
    list(REMOVE_AT entries ${i})
    list(INSERT entries ${i} "${f}")
    math(EXPR i "${i} + 3")
  endwhile()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  string(REPLACE ";" "|" packed "${entries}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DTARGET=${target} "-DENTRIES=${packed}"
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    COMMENT "Embedding the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
