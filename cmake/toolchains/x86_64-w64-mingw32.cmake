# Cross-builds 64-bit Windows code with Debian's mingw-w64 (posix threads, so
# that std::thread and std::mutex work).
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (ZQ2_MINGW_TRIPLE x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${ZQ2_MINGW_TRIPLE}-gcc-posix)
set (CMAKE_CXX_COMPILER ${ZQ2_MINGW_TRIPLE}-g++-posix)
set (CMAKE_RC_COMPILER ${ZQ2_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW sysroot and from the folder the
# Windows build installs its own static libraries into; programs (juceaide,
# pkg-config is never used) from the build machine.
set (CMAKE_FIND_ROOT_PATH /usr/${ZQ2_MINGW_TRIPLE} ${ZQ2_WINDOWS_DEPS_PREFIX})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Run the cross-built test programs under Wine (64-bit).
set (CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
