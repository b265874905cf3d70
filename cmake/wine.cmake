# Windows binaries of this build run under Wine: tests through CTest's
# emulator, with a prefix and a home folder of their own under the build
# folder (made once by the first test, then reused).
set(QUARN_WINE_ORDNER ${CMAKE_BINARY_DIR}/wine CACHE PATH "Wine prefix and home of the Windows tests")
set(QUARN_WINE_START ${CMAKE_CURRENT_LIST_DIR}/wine-start.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUARN_WINE_START} ${QUARN_WINE_ORDNER})
