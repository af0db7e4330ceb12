# Shared by the mingw-w64 toolchain files. Uses the compilers with POSIX threads, so that
# std::thread and std::mutex exist; -static (top-level CMakeLists.txt) links their runtime in.
macro(tolvane_use_mingw_w64 triple)
  find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc-posix ${triple}-gcc REQUIRED)
  find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++-posix ${triple}-g++ REQUIRED)
  find_program(CMAKE_RC_COMPILER NAMES ${triple}-windres REQUIRED)
  set(CMAKE_FIND_ROOT_PATH /usr/${triple})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endmacro()
