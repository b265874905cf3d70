# The program icon: icons/quarn.svg rendered at build time to the PNG sizes
# of the window's icon list and to the .ico that quarn.exe carries as its
# first icon resource. The PNGs go below ${QUARN_GEN}/seite/symbol/, so they
# are embedded with the page files and the GTK shell reads them from there.
find_program(QUARN_RSVG rsvg-convert)
if(NOT QUARN_RSVG)
  message(FATAL_ERROR "rsvg-convert is missing (scripts/setup installs Debian's librsvg2-bin)")
endif()
set(QUARN_SYMBOL_SVG ${PROJECT_SOURCE_DIR}/icons/quarn.svg)
set(QUARN_SYMBOL_ORDNER ${QUARN_GEN}/seite/symbol)
# 16 to 64: the small and big icon metrics from 96 to 192 DPI; 256 for the
# shell's large views.
set(QUARN_SYMBOL_GROESSEN 16 20 24 32 40 48 64 128 256)
set(QUARN_SYMBOL_PNGS)
foreach(g IN LISTS QUARN_SYMBOL_GROESSEN)
  set(png ${QUARN_SYMBOL_ORDNER}/quarn-${g}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUARN_SYMBOL_ORDNER}
    COMMAND ${QUARN_RSVG} -w ${g} -h ${g} -o ${png} ${QUARN_SYMBOL_SVG}
    DEPENDS ${QUARN_SYMBOL_SVG}
    COMMENT "Rendering the icon at ${g} px"
    VERBATIM)
  list(APPEND QUARN_SYMBOL_PNGS ${png})
endforeach()
set(QUARN_SYMBOL_ICO ${QUARN_GEN}/symbol/quarn.ico)
add_custom_command(OUTPUT ${QUARN_SYMBOL_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUARN_GEN}/symbol
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/icons/ico_packen.py ${QUARN_SYMBOL_ICO} ${QUARN_SYMBOL_PNGS}
  DEPENDS ${QUARN_SYMBOL_PNGS} ${PROJECT_SOURCE_DIR}/icons/ico_packen.py
  COMMENT "Packing the icon file"
  VERBATIM)
add_custom_target(quarn_symbol DEPENDS ${QUARN_SYMBOL_PNGS} ${QUARN_SYMBOL_ICO})
set_property(GLOBAL APPEND PROPERTY QUARN_SEITE_ZIELE quarn_symbol)
