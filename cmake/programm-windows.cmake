# Windows: the WebView2 shell and `quarn.exe`, static, with the icon as its
# first icon resource and the manifest (per-monitor DPI awareness, common
# controls 6). Included by cmake/programm.cmake.
enable_language(RC)

file(GLOB QUARN_SHELL_WV2_QUELLEN CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/shell/webview2/*.cpp)
add_library(quarn_shell_webview2 STATIC ${QUARN_SHELL_WV2_QUELLEN})
target_link_libraries(quarn_shell_webview2 PUBLIC quarn_shell_kern ole32 shell32 shlwapi uuid user32 gdi32)
target_compile_options(quarn_shell_webview2 PRIVATE -Wall -Wextra)

set(QUARN_MANIFEST ${PROJECT_SOURCE_DIR}/src/shell/webview2/quarn.exe.manifest)
set(QUARN_SYMBOL_RC ${QUARN_GEN}/symbol/quarn.rc)
configure_file(${PROJECT_SOURCE_DIR}/src/shell/webview2/quarn.rc.in ${QUARN_SYMBOL_RC} @ONLY)
set_source_files_properties(${QUARN_SYMBOL_RC} PROPERTIES OBJECT_DEPENDS "${QUARN_SYMBOL_ICO};${QUARN_MANIFEST}")

add_executable(quarn_exe WIN32 ${PROJECT_SOURCE_DIR}/src/main.cpp ${QUARN_SYMBOL_RC})
set_target_properties(quarn_exe PROPERTIES OUTPUT_NAME quarn)
add_dependencies(quarn_exe quarn_symbol)
target_link_libraries(quarn_exe PRIVATE quarn_anwendung quarn_shell_webview2 quarn_plattform)
# No symbols in the shipped program.
target_link_options(quarn_exe PRIVATE -s)
target_compile_options(quarn_exe PRIVATE -Wall -Wextra)
