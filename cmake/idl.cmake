# plexum_compile_idl(<target> <idl>): compiles an IDL file with widl into a
# type library, a header and the GUID definitions; the library <target>
# (made before) carries the GUIDs, exposes the header's directory and names
# the type library in its property PLEXUM_TLB. The header is
# <name>_h.h, so that it never shadows a source header of the same stem. The
# library's build time is a fixed one (cmake/typelib-stamp.sh).
function(plexum_compile_idl target idl)
  if(NOT WIN32)
    message(FATAL_ERROR "IDL is compiled only for Windows builds")
  endif()
  get_filename_component(name ${idl} NAME_WE)
  get_filename_component(idl_abs ${idl} ABSOLUTE)
  get_filename_component(idl_dir ${idl_abs} DIRECTORY)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/idl)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(widl_kind --win32)
    set(wine_arch i386-windows)
    set(triplet i386-linux-gnu)
  else()
    set(widl_kind --win64)
    set(wine_arch x86_64-windows)
    set(triplet x86_64-linux-gnu)
  endif()
  find_program(PLEXUM_WIDL NAMES ${PLEXUM_MINGW_TRIPLE}-widl widl REQUIRED)
  find_path(PLEXUM_WINE_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  find_path(PLEXUM_STDOLE_DIR_${wine_arch} stdole2.tlb
    PATHS /usr/lib/${triplet}/wine/${wine_arch} /usr/lib/wine/${wine_arch}
    REQUIRED NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  add_custom_command(
    OUTPUT ${out}/${name}_h.h ${out}/${name}.tlb ${out}/${name}_i.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${PLEXUM_WIDL} ${widl_kind} -I${PLEXUM_WINE_IDL_DIR} -L${PLEXUM_STDOLE_DIR_${wine_arch}}
            -h -H ${out}/${name}_h.h -t -T ${out}/${name}.tlb -u -U ${out}/${name}_i.c ${name}.idl
    # widl writes its build time into the library: make it a fixed one.
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/typelib-stamp.sh ${out}/${name}.tlb
    DEPENDS ${idl_abs} ${PROJECT_SOURCE_DIR}/cmake/typelib-stamp.sh
    # Run beside the IDL file: the generated files name it without a path.
    WORKING_DIRECTORY ${idl_dir}
    COMMENT "Compiling ${name}.idl"
    VERBATIM)
  target_sources(${target} PRIVATE ${out}/${name}_i.c)
  target_include_directories(${target} PUBLIC ${out})
  # PLEXUM_TLB_<name> for each library, PLEXUM_TLB for the target's first.
  set_target_properties(${target} PROPERTIES PLEXUM_TLB_${name} ${out}/${name}.tlb)
  get_target_property(first ${target} PLEXUM_TLB)
  if(NOT first)
    set_target_properties(${target} PROPERTIES PLEXUM_TLB ${out}/${name}.tlb)
  endif()
endfunction()
