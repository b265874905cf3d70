# BLAKE3 is built from the C sources Debian ships with its Rust crate.
file(GLOB QUARN_BLAKE3_KANDIDATEN /usr/share/cargo/registry/blake3-*/c/blake3.h)
if(NOT QUARN_BLAKE3_KANDIDATEN)
  message(FATAL_ERROR "BLAKE3 C sources not found under /usr/share/cargo/registry/blake3-*/c: "
                      "install Debian's librust-blake3-dev (scripts/setup does it)")
endif()
list(SORT QUARN_BLAKE3_KANDIDATEN)
list(GET QUARN_BLAKE3_KANDIDATEN -1 QUARN_BLAKE3_H)
get_filename_component(QUARN_BLAKE3_DIR ${QUARN_BLAKE3_H} DIRECTORY)
message(STATUS "BLAKE3 sources: ${QUARN_BLAKE3_DIR}")

set(QUARN_BLAKE3_QUELLEN
  ${QUARN_BLAKE3_DIR}/blake3.c
  ${QUARN_BLAKE3_DIR}/blake3_dispatch.c
  ${QUARN_BLAKE3_DIR}/blake3_portable.c)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
  if(WIN32)
    set(QUARN_BLAKE3_ASM_ART windows_gnu)
  else()
    set(QUARN_BLAKE3_ASM_ART unix)
  endif()
  foreach(v sse2 sse41 avx2 avx512)
    list(APPEND QUARN_BLAKE3_QUELLEN ${QUARN_BLAKE3_DIR}/blake3_${v}_x86-64_${QUARN_BLAKE3_ASM_ART}.S)
  endforeach()
else()
  set(QUARN_BLAKE3_DEFS BLAKE3_NO_SSE2 BLAKE3_NO_SSE41 BLAKE3_NO_AVX2 BLAKE3_NO_AVX512)
endif()
add_library(blake3 STATIC ${QUARN_BLAKE3_QUELLEN})
target_include_directories(blake3 SYSTEM PUBLIC ${QUARN_BLAKE3_DIR})
target_compile_definitions(blake3 PRIVATE ${QUARN_BLAKE3_DEFS})
set_target_properties(blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)
