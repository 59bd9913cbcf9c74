# The Linux program is hardened as Debian builds its own packages: fortified C library calls
# and relocations made read-only before the program runs. Not in sanitizer builds, whose
# run-time library intercepts the same calls.
if(NOT WIN32 AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
