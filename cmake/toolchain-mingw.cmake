# Cross build for 64-bit Windows with mingw-w64. The -posix compilers carry
# the winpthreads threading model; the -win32 ones have no std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSTEM_VERSION 10)

set(QUARN_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUARN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUARN_MINGW}-g++-posix)
set(CMAKE_ASM_COMPILER ${QUARN_MINGW}-gcc-posix)
set(CMAKE_RC_COMPILER ${QUARN_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUARN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: no libgcc, libstdc++ or winpthread DLL has to sit
# beside it (Wine would not find them in the build folder's subfolders).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows 10 API level: GetSystemTimePreciseAsFileTime, WaitOnAddress,
# FileIdBothDirectoryInfo are declared only from there on.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")

