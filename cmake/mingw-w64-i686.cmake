# Cross build for 32-bit Windows with Debian's mingw-w64, the win32 preset:
#   cmake --preset win32 && cmake --build --preset win32
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
tolvane_use_mingw_w64(i686-w64-mingw32)
