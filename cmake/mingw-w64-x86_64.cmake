# Cross build for 64-bit Windows with Debian's mingw-w64, the win64 preset:
#   cmake --preset win64 && cmake --build --preset win64
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
tolvane_use_mingw_w64(x86_64-w64-mingw32)

# ctest and gtest_discover_tests run the test programs through Wine. (The 32-bit build gets no
# emulator: this machine's kernel runs no 32-bit programs.)
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
endif()
