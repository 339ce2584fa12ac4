# The same commit gives the same modules from any checkout path, at any time, in any tree.
#
# Paths that the compiler writes into objects (__FILE__, debug information) are written
# relative to the checkout and the build tree. The build tree lies inside the checkout as a
# rule, so it is mapped last: the compiler tries the last mapping first.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=./>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/>")

# No link time in the PE header (the linker writes the time of the link otherwise, and the
# header's checksum with it).
add_link_options(-Wl,--no-insert-timestamp)

# A DLL's preferred load address is not derived from its output path (the linker's automatic
# base hashes the path it is given, and the x64 tree writes to an absolute one). A DLL that
# ships names its own base.
add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:-Wl,--disable-auto-image-base>")
