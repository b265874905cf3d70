# The page files are compressed with brotli and embedded in the program.
# Sources: everything below ui/, and everything other build steps place below
# ${QUARN_GEN}/seite/ (for instance the fonts). The generator runs on every
# build and rewrites its output only when something changed; a step that fills
# ${QUARN_GEN}/seite/ adds its target to the global property
# QUARN_SEITE_ZIELE so it runs first.
# A build without a brotli decoder for its target (the Windows cross build:
# Debian has no mingw-w64 brotli) sets QUARN_SEITE_ROH and embeds the bytes
# as they are.
find_program(QUARN_BROTLI brotli)
set(_quarn_einbetten_roh)
if(QUARN_SEITE_ROH)
  set(_quarn_einbetten_roh --roh)
elseif(NOT QUARN_BROTLI)
  message(FATAL_ERROR "the brotli command-line tool is missing (scripts/setup installs Debian's brotli)")
endif()

set(QUARN_SEITE_CPP ${QUARN_GEN}/seite_daten.cpp)
file(MAKE_DIRECTORY ${QUARN_GEN}/seite)
add_custom_target(quarn_seite_einbetten
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/einbetten.py
          --brotli ${QUARN_BROTLI} ${_quarn_einbetten_roh} --zwischen ${QUARN_GEN}/seite_br --ausgabe ${QUARN_SEITE_CPP}
          ${PROJECT_SOURCE_DIR}/ui ${QUARN_GEN}/seite
  BYPRODUCTS ${QUARN_SEITE_CPP}
  COMMENT "Embedding the page files"
  VERBATIM)

# Runs after the whole configure step, so targets defined later still count.
function(quarn_seite_abhaengigkeiten)
  get_property(ziele GLOBAL PROPERTY QUARN_SEITE_ZIELE)
  foreach(z IN LISTS ziele)
    if(TARGET ${z})
      add_dependencies(quarn_seite_einbetten ${z})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quarn_seite_abhaengigkeiten)
