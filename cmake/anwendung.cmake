# The application above the shell: state, command set, scan jobs. The
# program's own build file links it into the executable.
find_package(nlohmann_json 3 QUIET)
if(NOT TARGET nlohmann_json::nlohmann_json)
  # Cross builds look only in their own root; the library is headers alone,
  # so its folder is offered by itself, without the rest of the host's headers.
  find_path(QUARN_NLOHMANN_JSON nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(QUARN_NLOHMANN_NUR ${CMAKE_BINARY_DIR}/gen/nlohmann_json)
  file(MAKE_DIRECTORY ${QUARN_NLOHMANN_NUR})
  file(CREATE_LINK ${QUARN_NLOHMANN_JSON}/nlohmann ${QUARN_NLOHMANN_NUR}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${QUARN_NLOHMANN_NUR})
endif()

file(GLOB QUARN_ANWENDUNG_QUELLEN CONFIGURE_DEPENDS src/anwendung/*.cpp)
add_library(quarn_anwendung STATIC ${QUARN_ANWENDUNG_QUELLEN})
target_link_libraries(quarn_anwendung PUBLIC quarn_plattform nlohmann_json::nlohmann_json)
target_compile_options(quarn_anwendung PRIVATE -Wall -Wextra)
