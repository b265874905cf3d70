# The lower-case table is generated from the Unicode Character Database at
# build time. The generator is a host program (Python), so a cross build runs
# it on the build machine like any other.
set(QUARN_UNICODE_DIR /usr/share/unicode CACHE PATH "folder holding UnicodeData.txt, SpecialCasing.txt and DerivedCoreProperties.txt")

foreach(datei UnicodeData.txt SpecialCasing.txt DerivedCoreProperties.txt)
  if(NOT EXISTS ${QUARN_UNICODE_DIR}/${datei})
    message(FATAL_ERROR "Unicode data not found: ${QUARN_UNICODE_DIR}/${datei} is missing. "
                        "Install Debian's unicode-data (scripts/setup does it) or set QUARN_UNICODE_DIR.")
  endif()
endforeach()

if(NOT Python3_EXECUTABLE)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()

set(QUARN_KLEIN_CPP ${QUARN_GEN}/klein_tabelle.cpp)
set(QUARN_KLEIN_HPP ${QUARN_GEN}/klein_tabelle.hpp)
add_custom_command(
  OUTPUT ${QUARN_KLEIN_CPP} ${QUARN_KLEIN_HPP}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/klein_tabelle.py
          ${QUARN_UNICODE_DIR} ${QUARN_KLEIN_CPP} ${QUARN_KLEIN_HPP}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/klein_tabelle.py
          ${QUARN_UNICODE_DIR}/UnicodeData.txt ${QUARN_UNICODE_DIR}/SpecialCasing.txt
          ${QUARN_UNICODE_DIR}/DerivedCoreProperties.txt
  COMMENT "Generating the lower-case table from ${QUARN_UNICODE_DIR}"
  VERBATIM)

# The header is listed too, so the table exists before klein.cpp compiles.
set(QUARN_KERN_GEN ${QUARN_KLEIN_CPP} ${QUARN_KLEIN_HPP})
