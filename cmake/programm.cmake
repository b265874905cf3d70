# The program: on Linux the GTK shell with the embedded page and the
# executable `quarn`, above the application library of cmake/anwendung.cmake.

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QUARN_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  pkg_check_modules(QUARN_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

  include(${PROJECT_SOURCE_DIR}/cmake/einbetten.cmake)

  # The window-free part of the shell: page table, message protocol, answer
  # queue. The unit tests link it without GTK.
  file(GLOB QUARN_SHELL_QUELLEN CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/shell/*.cpp)
  add_library(quarn_shell_kern STATIC ${QUARN_SHELL_QUELLEN} ${QUARN_SEITE_CPP})
  add_dependencies(quarn_shell_kern quarn_seite_einbetten)
  target_link_libraries(quarn_shell_kern PUBLIC quarn_kern PkgConfig::QUARN_BROTLIDEC nlohmann_json::nlohmann_json)
  target_compile_options(quarn_shell_kern PRIVATE -Wall -Wextra)

  file(GLOB QUARN_SHELL_GTK_QUELLEN CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/shell/gtk/*.cpp)
  add_library(quarn_shell_gtk STATIC ${QUARN_SHELL_GTK_QUELLEN})
  target_link_libraries(quarn_shell_gtk PUBLIC quarn_shell_kern PkgConfig::QUARN_GTK)
  target_compile_options(quarn_shell_gtk PRIVATE -Wall -Wextra)

  add_executable(quarn ${PROJECT_SOURCE_DIR}/src/main.cpp)
  target_link_libraries(quarn PRIVATE quarn_anwendung quarn_shell_gtk quarn_plattform)
  target_compile_options(quarn PRIVATE -Wall -Wextra)
endif()
