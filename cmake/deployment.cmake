# Deployment of a built module: the assembly manifest for registration-free
# use and the MSI package that installs and registers it machine-wide.
#
#   plexum_deployment(<module> [FILE <module.dll>] [BITS <32|64>] [REGFREE_CLIENTS <dir>])
#
# FILE defaults to the file of the target <module>, BITS to this build's.
# REGFREE_CLIENTS names the directory of the registration-free client built
# for the module by a build of its bitness (examples/regfree/<module> of that
# build); a build of the module's own bitness builds it itself. It
# writes, in <build>/deploy/<module>/,
#   Plexum.<module>.manifest   the module's assembly manifest (beside the DLL)
#   <module>.msi               the installer, built with wixl and finished with
#                              msibuild (see server/msi/)
# and adds the target <module>_deployment that builds both. A 32-bit module
# installs into Program Files (x86) and the 32-bit registry view, a 64-bit one
# into Program Files and the 64-bit view. Every module deployed is listed in
# the global property PLEXUM_DEPLOYED_MODULES, and its facts in
# PLEXUM_DEPLOYED_<module>_<FILE|BITS|REGFREE_CLIENTS|MANIFEST|ASSEMBLY|ARCH|MSI>;
# PLEXUM_DEPLOYED_DIST_FILES lists the manifests and packages as
# <x86|x64>=<file>, for a distribution package.

# The identifiers come from object/plexum.idl, where they are written once.
function(plexum_read_idl_identity idl)
  file(READ ${idl} text)
  foreach(kind library interface coclass)
    # uuid(...) then the rest of the attribute block (no ']' inside) and the keyword.
    string(REGEX MATCH "uuid\\(([0-9A-Fa-f-]+)\\)[^]]*\\][ \t\r\n]*${kind}[ \t\r\n]" found "${text}")
    if(NOT found)
      message(FATAL_ERROR "${idl}: no uuid found for the ${kind}")
    endif()
    string(TOUPPER "{${CMAKE_MATCH_1}}" guid)
    set(guid_${kind} ${guid})
  endforeach()
  string(REGEX MATCH "version\\(([0-9]+)\\.([0-9]+)\\)[^]]*\\][ \t\r\n]*library" found "${text}")
  if(NOT found)
    message(FATAL_ERROR "${idl}: no version found for the library")
  endif()
  # Cached (and read anew at every configure) so that the tests see them too.
  set(PLEXUM_LIBID ${guid_library} CACHE INTERNAL "LIBID_PlexumObject")
  set(PLEXUM_IID ${guid_interface} CACHE INTERNAL "IID_IPlexum")
  set(PLEXUM_CLSID ${guid_coclass} CACHE INTERNAL "CLSID_Plexum")
  set(PLEXUM_TYPELIB_MAJOR ${CMAKE_MATCH_1} CACHE INTERNAL "type library major version")
  set(PLEXUM_TYPELIB_MINOR ${CMAKE_MATCH_2} CACHE INTERNAL "type library minor version")
endfunction()

plexum_read_idl_identity(${PROJECT_SOURCE_DIR}/object/plexum.idl)

set(PLEXUM_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0 CACHE INTERNAL "assembly version")

find_program(PLEXUM_WIXL wixl)
find_program(PLEXUM_MSIBUILD msibuild)

function(plexum_deployment module)
  # What self-registration writes besides the identifiers (server/object_table.cpp
  # and server/registration.cpp); the installer tests compare the installed
  # entries with regsvr32's, so a change there shows as a failing test.
  set(PLEXUM_PROGID Plexum.Plexum.1)
  set(PLEXUM_PROGID_INDEPENDENT Plexum.Plexum)
  set(PLEXUM_CLASS_DESCRIPTION "Plexum Object")
  set(PLEXUM_THREADING_MODEL Apartment)
  set(PLEXUM_INTERFACE_NAME IPlexum)
  # The automation marshaler and IDispatch: the proxy/stub of a dual interface.
  set(PLEXUM_OLEAUTOMATION_PROXY "{00020424-0000-0000-C000-000000000046}")
  set(PLEXUM_IDISPATCH "{00020400-0000-0000-C000-000000000046}")
  cmake_parse_arguments(ARG "" "FILE;BITS;REGFREE_CLIENTS" "" ${ARGN})
  if(NOT ARG_FILE)
    set(ARG_FILE $<TARGET_FILE:${module}>)
  endif()
  if(NOT ARG_BITS)
    math(EXPR ARG_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
  endif()
  set(depends)
  if(TARGET ${module})
    set(depends ${module})
  endif()
  set(out ${CMAKE_BINARY_DIR}/deploy/${module})
  if(ARG_BITS EQUAL 64)
    set(PLEXUM_ASSEMBLY_ARCH amd64)
    set(PLEXUM_MSI_ARCH x64)
    set(PLEXUM_MSI_PROGRAM_FILES ProgramFiles64Folder)
    set(PLEXUM_MSI_WIN64 yes)
    # Fixed for the life of the product: an upgrade finds the old package by these.
    set(PLEXUM_MSI_UPGRADE_CODE 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A64)
    set(PLEXUM_MSI_COMPONENT_GUID 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A65)
  elseif(ARG_BITS EQUAL 32)
    set(PLEXUM_ASSEMBLY_ARCH x86)
    set(PLEXUM_MSI_ARCH x86)
    set(PLEXUM_MSI_PROGRAM_FILES ProgramFilesFolder)
    set(PLEXUM_MSI_WIN64 no)
    set(PLEXUM_MSI_UPGRADE_CODE 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A32)
    set(PLEXUM_MSI_COMPONENT_GUID 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A33)
  else()
    message(FATAL_ERROR "plexum_deployment(${module}): BITS is 32 or 64, not ${ARG_BITS}")
  endif()
  set(PLEXUM_MODULE ${module})
  set(PLEXUM_MSI_SYSTEM win${ARG_BITS})
  # One product code for each module and version, the same in every build: a
  # rebuilt package of the same version is the same product.
  string(UUID PLEXUM_MSI_PRODUCT_CODE NAMESPACE ${PLEXUM_MSI_UPGRADE_CODE}
         NAME "${module} ${PROJECT_VERSION}" TYPE SHA1 UPPER)
  set(PLEXUM_ASSEMBLY_NAME Plexum.${module})
  math(EXPR PLEXUM_TYPELIB_VERSION_MSI "${PLEXUM_TYPELIB_MAJOR} * 256 + ${PLEXUM_TYPELIB_MINOR}")

  set(manifest ${out}/${PLEXUM_ASSEMBLY_NAME}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/server/Plexum.manifest.in ${manifest} @ONLY NEWLINE_STYLE CRLF)

  set(msi_src ${out}/msi)
  configure_file(${PROJECT_SOURCE_DIR}/server/msi/plexum.wxs.in ${msi_src}/${module}.wxs @ONLY)
  foreach(table Class ProgId TypeLib)
    configure_file(${PROJECT_SOURCE_DIR}/server/msi/${table}.idt.in ${msi_src}/${table}.idt @ONLY)
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/server/msi/finish.sql.in ${msi_src}/finish.sql @ONLY)

  if(NOT PLEXUM_WIXL OR NOT PLEXUM_MSIBUILD)
    message(FATAL_ERROR "wixl or msibuild not found: cmake/install-deps.sh installs them (packages wixl, msitools)")
  endif()
  set(msi ${out}/${module}.msi)
  add_custom_command(
    OUTPUT ${msi}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/build-msi.sh ${PLEXUM_WIXL} ${PLEXUM_MSIBUILD}
            ${PLEXUM_MSI_ARCH} ${ARG_FILE} ${msi_src} ${module} ${msi}
    DEPENDS ${depends} ${ARG_FILE} ${PROJECT_SOURCE_DIR}/cmake/build-msi.sh ${msi_src}/${module}.wxs
            ${msi_src}/Class.idt ${msi_src}/ProgId.idt ${msi_src}/TypeLib.idt ${msi_src}/finish.sql
    COMMENT "Building the installer ${module}.msi"
    VERBATIM)
  add_custom_target(${module}_deployment ALL DEPENDS ${manifest} ${msi})

  # What the examples and the tests need to know of the module.
  set_property(GLOBAL APPEND PROPERTY PLEXUM_DEPLOYED_MODULES ${module})
  math(EXPR tree_bits "${CMAKE_SIZEOF_VOID_P} * 8")
  if(NOT ARG_REGFREE_CLIENTS AND ARG_BITS EQUAL tree_bits)
    set(ARG_REGFREE_CLIENTS ${CMAKE_BINARY_DIR}/examples/regfree/${module})
  endif()
  foreach(item FILE BITS REGFREE_CLIENTS)
    set_property(GLOBAL PROPERTY PLEXUM_DEPLOYED_${module}_${item} ${ARG_${item}})
  endforeach()
  set_property(GLOBAL PROPERTY PLEXUM_DEPLOYED_${module}_MANIFEST ${manifest})
  set_property(GLOBAL PROPERTY PLEXUM_DEPLOYED_${module}_ASSEMBLY ${PLEXUM_ASSEMBLY_NAME})
  set_property(GLOBAL PROPERTY PLEXUM_DEPLOYED_${module}_ARCH ${PLEXUM_ASSEMBLY_ARCH})
  set_property(GLOBAL PROPERTY PLEXUM_DEPLOYED_${module}_MSI ${msi})
  # For a package: <folder>=<file>, the folder named by the module's bitness.
  if(ARG_BITS EQUAL 64)
    set(folder x64)
  else()
    set(folder x86)
  endif()
  set_property(GLOBAL APPEND PROPERTY PLEXUM_DEPLOYED_DIST_FILES ${folder}=${manifest} ${folder}=${msi})
endfunction()
