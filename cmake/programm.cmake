# The program: the application library above the shell, the shell base with
# the embedded page (both platforms), and per platform its engine and the
# executable: `quarn` with GTK/WebKit on Linux, `quarn.exe` with WebView2 on
# Windows (cmake/programm-windows.cmake).

# ---- the program icon, rendered from icons/quarn.svg ------------------------
include(${PROJECT_SOURCE_DIR}/cmake/symbol.cmake)

# ---- shell base: page table, message protocol, routing (portable) ---------
if(WIN32)
  # Debian has no brotli decoder built for mingw-w64: the page goes in as it is.
  set(QUARN_SEITE_ROH ON)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QUARN_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
endif()
include(${PROJECT_SOURCE_DIR}/cmake/einbetten.cmake)

file(GLOB QUARN_SHELL_QUELLEN CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/shell/*.cpp)
add_library(quarn_shell_kern STATIC ${QUARN_SHELL_QUELLEN} ${QUARN_SEITE_CPP})
add_dependencies(quarn_shell_kern quarn_seite_einbetten)
target_link_libraries(quarn_shell_kern PUBLIC quarn_kern nlohmann_json::nlohmann_json)
target_compile_options(quarn_shell_kern PRIVATE -Wall -Wextra)
if(WIN32)
  target_compile_definitions(quarn_shell_kern PRIVATE QUARN_SEITE_ROH)
else()
  target_link_libraries(quarn_shell_kern PUBLIC PkgConfig::QUARN_BROTLIDEC)
endif()

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/programm-windows.cmake)
  return()
endif()

# ---- Linux: the GTK shell and `quarn` ---------------------------------------
pkg_check_modules(QUARN_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
file(GLOB QUARN_SHELL_GTK_QUELLEN CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/shell/gtk/*.cpp)
add_library(quarn_shell_gtk STATIC ${QUARN_SHELL_GTK_QUELLEN})
target_link_libraries(quarn_shell_gtk PUBLIC quarn_shell_kern PkgConfig::QUARN_GTK)
target_compile_options(quarn_shell_gtk PRIVATE -Wall -Wextra)

add_executable(quarn ${PROJECT_SOURCE_DIR}/src/main.cpp)
target_link_libraries(quarn PRIVATE quarn_anwendung quarn_shell_gtk quarn_plattform)
target_compile_options(quarn PRIVATE -Wall -Wextra)
