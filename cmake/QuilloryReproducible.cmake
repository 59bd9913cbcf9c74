# Two builds of one commit in different folders must give the same bytes: no folder of the
# build machine may reach an object file, neither through debug information (which also
# feeds the ELF build ID) nor through __FILE__ in assertions and library headers. The
# binary folder is mapped after the source folder because GCC applies the last matching map
# and the preset folders lie inside the source tree.
add_compile_options(
  "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=./"
  "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=./build/")
