# tarnik_export_table(VAR DEF): in VAR, the module definition file DEF (relative to the
# calling folder) as this tree's machine links it. An x86 .def names the stdcall symbols
# behind its exports (Name = Name@N); x64 has one calling convention and no decoration, so
# its table is the same one with those symbol names dropped. Names and ordinals stay in
# the one file.
function(tarnik_export_table var def)
  if(NOT TARNIK_ARCH STREQUAL x64)
    set(${var} ${def} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(source ${def} ABSOLUTE)
  get_filename_component(stem ${def} NAME_WE)
  file(READ ${source} def_x86)
  string(REGEX REPLACE " = [A-Za-z0-9_]+@[0-9]+" "" def_x64 "${def_x86}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${stem}_x64.def)
  file(CONFIGURE OUTPUT ${out} CONTENT "${def_x64}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  set(${var} ${out} PARENT_SCOPE)
endfunction()
