# The page's fonts come from the npm packages pinned in package-lock.json
# (installed by scripts/setup's `npm ci`). They are copied into the generated
# page folder, which the shell embeds beside ui/, so the page never loads a
# font from outside the program. configure_file copies at configure time (the
# embedding finds the files however it collects them) and reconfigures when a
# package's file changes.
set(QUARN_SCHRIFT_ZIEL ${CMAKE_BINARY_DIR}/gen/seite/schrift)
set(_inter ${PROJECT_SOURCE_DIR}/node_modules/@fontsource-variable/inter)
set(_jost ${PROJECT_SOURCE_DIR}/node_modules/@fontsource/jost)

set(_schrift_paare
  "${_inter}/files/inter-latin-opsz-normal.woff2|inter-latin-opsz-normal.woff2"
  "${_inter}/files/inter-latin-ext-opsz-normal.woff2|inter-latin-ext-opsz-normal.woff2"
  "${_jost}/files/jost-latin-600-normal.woff2|jost-latin-600-normal.woff2"
  "${_inter}/LICENSE|OFL-inter.txt"
  "${_jost}/LICENSE|OFL-jost.txt")

set(QUARN_SCHRIFT_DATEIEN)
foreach(paar IN LISTS _schrift_paare)
  string(REPLACE "|" ";" teile "${paar}")
  list(GET teile 0 quelle)
  list(GET teile 1 name)
  if(NOT EXISTS "${quelle}")
    message(FATAL_ERROR
      "Font file missing: ${quelle}\n"
      "The page's fonts come from node_modules: run scripts/setup (it runs `npm ci`), then configure again.")
  endif()
  configure_file("${quelle}" "${QUARN_SCHRIFT_ZIEL}/${name}" COPYONLY)
  list(APPEND QUARN_SCHRIFT_DATEIEN "${QUARN_SCHRIFT_ZIEL}/${name}")
endforeach()
