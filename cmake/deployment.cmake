# Deployment of a built module: the assembly manifest for registration-free
# use and the MSI package that installs and registers it machine-wide.
#
#   plexum_deployment(<module> [FILE <module.dll>] [TLB <plexum.tlb>] [BITS <32|64>]
#                     [REGFREE_CLIENTS <dir>])
#
# FILE defaults to the file of the target <module>, BITS to this build's, TLB
# to the type library beside FILE's tree (<tree>/object/idl/plexum.tlb for
# <tree>/server/<module>.dll) or, for this tree's own module, to this tree's.
# REGFREE_CLIENTS names the directory of the registration-free client built
# for the module by a build of its bitness (examples/regfree/<module> of that
# build); a build of the module's own bitness builds it itself. It
# writes, in <build>/deploy/<module>/,
#   Plexum.<module>.manifest   the module's assembly manifest (beside the DLL)
#   <module>.msi               the installer, built with wixl (server/msi/)
# and adds the target <module>_deployment that builds both. A 32-bit module
# installs into Program Files (x86)\Plexum\x86 and the 32-bit registry view, a
# 64-bit one into Program Files\Plexum\x64 and the 64-bit view, each with the
# header and the documents beside it. Every module deployed is listed in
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

# The second library's identifiers, from object/plexum_arrays.idl: its LIBID
# and its first interface, IPlexumArrays.
file(READ ${PROJECT_SOURCE_DIR}/object/plexum_arrays.idl arrays_idl)
foreach(kind library interface)
  string(REGEX MATCH "uuid\\(([0-9A-Fa-f-]+)\\)[^]]*\\][ \t\r\n]*${kind}[ \t\r\n]" found "${arrays_idl}")
  if(NOT found)
    message(FATAL_ERROR "object/plexum_arrays.idl: no uuid found for the ${kind}")
  endif()
  string(TOUPPER "{${CMAKE_MATCH_1}}" arrays_${kind})
endforeach()
set(PLEXUM_ARRAYS_LIBID ${arrays_library} CACHE INTERNAL "LIBID_PlexumArrays")
set(PLEXUM_ARRAYS_IID ${arrays_interface} CACHE INTERNAL "IID_IPlexumArrays")
# Its second interface, IPlexumArrays2.
string(REGEX MATCH "uuid\\(([0-9A-Fa-f-]+)\\)[^]]*\\][ \t\r\n]*interface[ \t\r\n]+IPlexumArrays2" found "${arrays_idl}")
if(NOT found)
  message(FATAL_ERROR "object/plexum_arrays.idl: no uuid found for IPlexumArrays2")
endif()
string(TOUPPER "{${CMAKE_MATCH_1}}" arrays2_interface)
set(PLEXUM_ARRAYS2_IID ${arrays2_interface} CACHE INTERNAL "IID_IPlexumArrays2")
# Its own version (1.1 since IPlexumArrays2 joined it).
string(REGEX MATCH "version\\(([0-9]+)\\.([0-9]+)\\)[^]]*\\][ \t\r\n]*library" found "${arrays_idl}")
if(NOT found)
  message(FATAL_ERROR "object/plexum_arrays.idl: no version found for the library")
endif()
set(PLEXUM_ARRAYS_TYPELIB_MAJOR ${CMAKE_MATCH_1} CACHE INTERNAL "PlexumArrays major version")
set(PLEXUM_ARRAYS_TYPELIB_MINOR ${CMAKE_MATCH_2} CACHE INTERNAL "PlexumArrays minor version")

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
  set(PLEXUM_ARRAYS_INTERFACE_NAME IPlexumArrays)
  set(PLEXUM_ARRAYS2_INTERFACE_NAME IPlexumArrays2)
  # The automation marshaler and IDispatch: the proxy/stub of a dual interface.
  set(PLEXUM_OLEAUTOMATION_PROXY "{00020424-0000-0000-C000-000000000046}")
  set(PLEXUM_IDISPATCH "{00020400-0000-0000-C000-000000000046}")
  # What the platform's RegisterTypeLib records of the library (object/plexum.idl).
  set(PLEXUM_TYPELIB_TITLE "Quor Plexum Object")
  set(PLEXUM_TYPELIB_LCID 409)
  set(PLEXUM_TYPELIB_FLAGS 8)
  set(PLEXUM_ARRAYS_TYPELIB_TITLE "Plexum Whole-Array Access")
  cmake_parse_arguments(ARG "" "FILE;TLB;BITS;REGFREE_CLIENTS" "" ${ARGN})
  get_target_property(own_tlb object PLEXUM_TLB)
  get_filename_component(idl_dir ${own_tlb} DIRECTORY)
  if(NOT ARG_FILE)
    set(ARG_FILE $<TARGET_FILE:${module}>)
    set(ARG_TLB ${own_tlb})
  endif()
  if(NOT ARG_TLB)
    if(ARG_FILE MATCHES "^\\$<")
      set(ARG_TLB ${own_tlb})
    else()
      get_filename_component(tree ${ARG_FILE} DIRECTORY)
      get_filename_component(tree ${tree} DIRECTORY)
      set(ARG_TLB ${tree}/object/idl/plexum.tlb)
    endif()
  endif()
  # The second library, the file beside the first.
  get_filename_component(tlb_dir ${ARG_TLB} DIRECTORY)
  set(arrays_tlb ${tlb_dir}/plexum_arrays.tlb)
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
    set(PLEXUM_MSI_HEADER_GUID 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A66)
    set(PLEXUM_MSI_DOCUMENTS_GUID 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A67)
    set(PLEXUM_MSI_FOLDER x64)
    # The 64-bit view's interface entries, which only a 64-bit package can
    # write (the 32-bit view's are the shared component's).
    string(CONCAT PLEXUM_MSI_MODULE_INTERFACE
      "              <RegistryKey Root=\"HKCR\" Key=\"Interface\\${PLEXUM_IID}\">\n"
      "                <RegistryValue Type=\"string\" Value=\"${PLEXUM_INTERFACE_NAME}\"/>\n"
      "                <RegistryValue Key=\"ProxyStubClsid\" Type=\"string\" Value=\"${PLEXUM_OLEAUTOMATION_PROXY}\"/>\n"
      "                <RegistryValue Key=\"ProxyStubClsid32\" Type=\"string\" Value=\"${PLEXUM_OLEAUTOMATION_PROXY}\"/>\n"
      "                <RegistryValue Key=\"TypeLib\" Type=\"string\" Value=\"${PLEXUM_LIBID}\"/>\n"
      "                <RegistryValue Key=\"TypeLib\" Name=\"Version\" Type=\"string\" Value=\"${PLEXUM_TYPELIB_MAJOR}.${PLEXUM_TYPELIB_MINOR}\"/>\n"
      "              </RegistryKey>\n"
      "              <RegistryKey Root=\"HKCR\" Key=\"Interface\\${PLEXUM_ARRAYS_IID}\">\n"
      "                <RegistryValue Type=\"string\" Value=\"${PLEXUM_ARRAYS_INTERFACE_NAME}\"/>\n"
      "                <RegistryValue Key=\"ProxyStubClsid\" Type=\"string\" Value=\"${PLEXUM_OLEAUTOMATION_PROXY}\"/>\n"
      "                <RegistryValue Key=\"ProxyStubClsid32\" Type=\"string\" Value=\"${PLEXUM_OLEAUTOMATION_PROXY}\"/>\n"
      "                <RegistryValue Key=\"TypeLib\" Type=\"string\" Value=\"${PLEXUM_ARRAYS_LIBID}\"/>\n"
      "                <RegistryValue Key=\"TypeLib\" Name=\"Version\" Type=\"string\" Value=\"${PLEXUM_ARRAYS_TYPELIB_MAJOR}.${PLEXUM_ARRAYS_TYPELIB_MINOR}\"/>\n"
      "              </RegistryKey>\n"
      "              <RegistryKey Root=\"HKCR\" Key=\"Interface\\${PLEXUM_ARRAYS2_IID}\">\n"
      "                <RegistryValue Type=\"string\" Value=\"${PLEXUM_ARRAYS2_INTERFACE_NAME}\"/>\n"
      "                <RegistryValue Key=\"ProxyStubClsid\" Type=\"string\" Value=\"${PLEXUM_OLEAUTOMATION_PROXY}\"/>\n"
      "                <RegistryValue Key=\"ProxyStubClsid32\" Type=\"string\" Value=\"${PLEXUM_OLEAUTOMATION_PROXY}\"/>\n"
      "                <RegistryValue Key=\"TypeLib\" Type=\"string\" Value=\"${PLEXUM_ARRAYS_LIBID}\"/>\n"
      "                <RegistryValue Key=\"TypeLib\" Name=\"Version\" Type=\"string\" Value=\"${PLEXUM_ARRAYS_TYPELIB_MAJOR}.${PLEXUM_ARRAYS_TYPELIB_MINOR}\"/>\n"
      "              </RegistryKey>")
  elseif(ARG_BITS EQUAL 32)
    set(PLEXUM_ASSEMBLY_ARCH x86)
    set(PLEXUM_MSI_ARCH x86)
    set(PLEXUM_MSI_PROGRAM_FILES ProgramFilesFolder)
    set(PLEXUM_MSI_WIN64 no)
    set(PLEXUM_MSI_UPGRADE_CODE 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A32)
    set(PLEXUM_MSI_COMPONENT_GUID 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A33)
    set(PLEXUM_MSI_HEADER_GUID 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A34)
    set(PLEXUM_MSI_DOCUMENTS_GUID 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A35)
    set(PLEXUM_MSI_FOLDER x86)
    set(PLEXUM_MSI_MODULE_INTERFACE "")
  else()
    message(FATAL_ERROR "plexum_deployment(${module}): BITS is 32 or 64, not ${ARG_BITS}")
  endif()
  # The component both packages hold, fixed for the life of the product.
  set(PLEXUM_MSI_SHARED_GUID 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A00)
  set(PLEXUM_MSI_SHARED_ARRAYS_GUID 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A01)
  set(PLEXUM_MODULE ${module})
  set(PLEXUM_BITS ${ARG_BITS})
  set(PLEXUM_MSI_SYSTEM win${ARG_BITS})
  # One product code for each module and version, the same in every build: a
  # rebuilt package of the same version is the same product.
  string(UUID PLEXUM_MSI_PRODUCT_CODE NAMESPACE ${PLEXUM_MSI_UPGRADE_CODE}
         NAME "${module} ${PLEXUM_VERSION}" TYPE SHA1 UPPER)
  set(PLEXUM_ASSEMBLY_NAME Plexum.${module})
  math(EXPR PLEXUM_TYPELIB_VERSION_MSI "${PLEXUM_TYPELIB_MAJOR} * 256 + ${PLEXUM_TYPELIB_MINOR}")

  set(manifest ${out}/${PLEXUM_ASSEMBLY_NAME}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/server/Plexum.manifest.in ${manifest} @ONLY NEWLINE_STYLE CRLF)

  set(msi_src ${out}/msi)
  configure_file(${PROJECT_SOURCE_DIR}/server/msi/plexum.wxs.in ${msi_src}/${module}.wxs @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/server/msi/rows.sql.in ${msi_src}/rows.sql @ONLY)
  # The documents as the package carries them (packaging/make-package.cmake).
  set(VERSION ${PLEXUM_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/INSTALL.txt ${out}/INSTALL.txt @ONLY NEWLINE_STYLE CRLF)
  set(installed ${ARG_FILE} ${ARG_TLB} ${arrays_tlb} ${idl_dir}/plexum_h.h ${idl_dir}/plexum_i.c
      ${idl_dir}/plexum_arrays_h.h ${idl_dir}/plexum_arrays_i.c
      ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${out}/INSTALL.txt)

  if(NOT PLEXUM_WIXL OR NOT PLEXUM_MSIBUILD)
    message(FATAL_ERROR "wixl or msibuild not found: cmake/install-deps.sh installs them (packages wixl, msitools)")
  endif()
  set(msi ${out}/${module}.msi)
  add_custom_command(
    OUTPUT ${msi}
    COMMAND sh ${PROJECT_SOURCE_DIR}/server/msi/build.sh ${PLEXUM_WIXL} ${PLEXUM_MSIBUILD} ${PLEXUM_MSI_ARCH} ${msi_src} ${module}
            ${msi} ${installed}
    DEPENDS ${depends} object ${installed} ${PROJECT_SOURCE_DIR}/server/msi/build.sh ${msi_src}/${module}.wxs ${msi_src}/rows.sql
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
  set_property(GLOBAL PROPERTY PLEXUM_DEPLOYED_${module}_ARRAYS_TLB ${arrays_tlb})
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
