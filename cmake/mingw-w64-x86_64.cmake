# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the POSIX-thread flavour, so
# std::thread and std::mutex work). Used for building Qt itself (scripts/build-win-qt.sh) and
# for the app's own Windows build:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DQUILLMERE_WIN_QT_DIR="$(scripts/build-win-qt.sh)" ...
# QUILLMERE_WIN_QT_DIR may also come from the environment. With it, find_package(Qt6) finds
# the Windows Qt, and Qt's code generators (moc, rcc, uic) come from the host's Qt of the
# same version.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLMERE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLMERE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLMERE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLMERE_MINGW_TRIPLET}-windres)

# A try_compile project reads this file again without the caller's -D values; these carry them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLMERE_WIN_QT_DIR)

if(NOT QUILLMERE_WIN_QT_DIR AND DEFINED ENV{QUILLMERE_WIN_QT_DIR})
  set(QUILLMERE_WIN_QT_DIR "$ENV{QUILLMERE_WIN_QT_DIR}")
endif()

# Headers, libraries and packages only from the Windows side, never the host's /usr; programs
# (the build's own tools) only from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLMERE_MINGW_TRIPLET})
if(QUILLMERE_WIN_QT_DIR)
  list(APPEND CMAKE_FIND_ROOT_PATH "${QUILLMERE_WIN_QT_DIR}")
  list(APPEND CMAKE_PREFIX_PATH "${QUILLMERE_WIN_QT_DIR}")
  # Cross-built Qt packages ask for the host's Qt tools of the same version.
  if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr)
  endif()
  if(NOT QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
  endif()
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
