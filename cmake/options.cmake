# One target carries the compile options every project target shares.
add_library(quillmere_options INTERFACE)
target_compile_features(quillmere_options INTERFACE cxx_std_20)
target_compile_definitions(quillmere_options INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
target_compile_options(quillmere_options INTERFACE -Wall -Wextra -Wpedantic)
# <windows.h> without its min/max macros, which break std::min, and without the rarely used
# parts that slow every file including it.
if(WIN32)
  target_compile_definitions(quillmere_options INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN)
endif()
# The windows, the backends and the composition root are built for size in a release: at -O3
# their code was most of the binary's 850 KiB, and start-up runs bits of it all over, so nearly
# all of it stayed resident. It waits on people and the desktop, not on the processor; the core
# (the typing engine, the reply stream's reading) keeps the speed of -O3.
add_library(quillmere_small_code INTERFACE)
target_compile_options(quillmere_small_code INTERFACE $<$<CONFIG:Release>:-Os>)
if(QUILLMERE_WERROR)
  target_compile_options(quillmere_options INTERFACE -Werror)
endif()

set(QUILLMERE_SANITIZE "" CACHE STRING "Sanitizers: empty, address, or thread")
if(QUILLMERE_SANITIZE STREQUAL "address")
  target_compile_options(quillmere_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                     -fno-sanitize-recover=undefined)
  target_link_options(quillmere_options INTERFACE -fsanitize=address,undefined)
elseif(QUILLMERE_SANITIZE STREQUAL "thread")
  target_compile_options(quillmere_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(quillmere_options INTERFACE -fsanitize=thread)
endif()
