# Deployment of the built modules: each module's assembly manifest for
# registration-free use, and the MSI packages that install and register them
# machine-wide.
#
#   plexum_deployment(<module> [FILE <module.dll>] [TLB <plexum.tlb>] [BITS <32|64>]
#                     [REGFREE_CLIENTS <dir>] [MODULE32 <Plexum32.dll>])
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
# and adds the target <module>_deployment that builds both. The installer of
# a 32-bit module is Plexum32.msi, for 32-bit Windows: the module alone. The
# installer of a 64-bit module is Plexum64.msi, for 64-bit Windows: both
# modules, the 32-bit one being MODULE32 (without it, no installer is built).
# Each installs into Program Files\Plexum: the modules and their libraries in
# x86\ and x64\, the headers in include\, the documents. Every module deployed
# is listed in the global property PLEXUM_DEPLOYED_MODULES, and its facts in
# PLEXUM_DEPLOYED_<module>_<FILE|BITS|REGFREE_CLIENTS|MANIFEST|ASSEMBLY|ARCH|MSI>;
# PLEXUM_DEPLOYED_DIST_FILES lists the manifests and packages as
# <x86|x64>=<file>, for a distribution package.
#
#   plexum_msi_package(<name> BITS <32|64> VERSION <major.minor> OUT <file.msi>
#                      MODULES <bits>=<module.dll>... [ANY_WINDOWS])
#
# builds one installer (plexum_deployment's, or one of another version for
# the upgrade tests) from the modules given, each with its type libraries
# found as TLB above, and adds the target <name>_msi. ANY_WINDOWS (tests
# only) makes a 32-bit package that installs on 64-bit Windows too, as
# those of earlier releases did.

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

# The facts of the deployment, set in the scope of the function that calls
# this (the functions are called from other directories than this file's).
macro(plexum_deployment_facts)
  # What self-registration writes besides the identifiers (server/object_table.cpp
  # and server/registration*.cpp); the installer tests compare the installed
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

  # The type libraries every module carries, one row each, with what the
  # platform's RegisterTypeLib records of them:
  #   <LIBID>|<version>|<locale>|<flags>|<resource>|<title>|<IID>=<interface>[,<IID>=<interface>...]
  # <locale> and <flags> as the key name and the FLAGS text (hexadecimal and
  # decimal); <resource> is the library's resource in the module: 1 is
  # registered as the module's path, n as "<module path>\n". Another library,
  # or another version of one, is one more row (and its file, if the package
  # carries one, one more name in PLEXUM_MSI_LIBRARY_FILES).
  set(PLEXUM_MSI_LIBRARIES
    "${PLEXUM_LIBID}|${PLEXUM_TYPELIB_MAJOR}.${PLEXUM_TYPELIB_MINOR}|409|8|1|Quor Plexum Object|${PLEXUM_IID}=${PLEXUM_INTERFACE_NAME}"
    "${PLEXUM_ARRAYS_LIBID}|${PLEXUM_ARRAYS_TYPELIB_MAJOR}.${PLEXUM_ARRAYS_TYPELIB_MINOR}|409|8|2|Plexum Whole-Array Access|${PLEXUM_ARRAYS_IID}=${PLEXUM_ARRAYS_INTERFACE_NAME},${PLEXUM_ARRAYS2_IID}=${PLEXUM_ARRAYS2_INTERFACE_NAME}")
  # What release 1.0 registered (PlexumArrays 1.0, IPlexumArrays alone), for
  # the older package the upgrade tests install first: the upgrade must take
  # away the keys of a library version this one no longer has.
  set(PLEXUM_MSI_LIBRARIES_1.0
    "${PLEXUM_LIBID}|${PLEXUM_TYPELIB_MAJOR}.${PLEXUM_TYPELIB_MINOR}|409|8|1|Quor Plexum Object|${PLEXUM_IID}=${PLEXUM_INTERFACE_NAME}"
    "${PLEXUM_ARRAYS_LIBID}|1.0|409|8|2|Plexum Whole-Array Access|${PLEXUM_ARRAYS_IID}=${PLEXUM_ARRAYS_INTERFACE_NAME}")
  # The library files installed beside each module, from the module's tree.
  set(PLEXUM_MSI_LIBRARY_FILES plexum.tlb plexum_arrays.tlb)

  # Fixed for the life of the product: an upgrade finds the old package by its
  # upgrade code, and Windows Installer counts a component by its GUID.
  set(PLEXUM_MSI_UPGRADE_CODE_64 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A64)
  set(PLEXUM_MSI_UPGRADE_CODE_32 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A32)
  # Components: <package bits>_<what>.
  set(PLEXUM_MSI_GUID_64_Header 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A66)
  set(PLEXUM_MSI_GUID_64_Documents 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A67)
  set(PLEXUM_MSI_GUID_64_Module32 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A68)
  set(PLEXUM_MSI_GUID_64_Module64 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A69)
  set(PLEXUM_MSI_GUID_32_Header 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A34)
  set(PLEXUM_MSI_GUID_32_Documents 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A35)
  set(PLEXUM_MSI_GUID_32_Module32 6E1F3A52-9C4D-4B7E-A0D1-53B8C2F47A36)
endmacro()

# Appends to the variable <var> one string value of the Registry table, below
# HKEY_CLASSES_ROOT (name "": the key's default value).
function(plexum_msi_value var key name value)
  if(name STREQUAL "")
    set(named "")
  else()
    set(named " Name=\"${name}\"")
  endif()
  set(${var} "${${var}}                <RegistryValue Root=\"HKCR\" Key=\"${key}\"${named} Type=\"string\" Value=\"${value}\"/>\n"
      PARENT_SCOPE)
endfunction()

# The directory and component of one module of a package, into <var>: its
# files in x86\ or x64\ and its registry entries in the view of its bitness
# (the 64-bit attribute). With SHARED, also the keys that 64-bit Windows
# shares between the views: the ProgIDs and the libraries' version keys.
function(plexum_msi_module_xml var package_bits bits)
  plexum_deployment_facts()
  cmake_parse_arguments(ARG "SHARED" "" "" ${ARGN})
  # An older release's package registers that release's libraries
  # (plexum_msi_package's LIBRARIES_OF).
  if(PLEXUM_MSI_RELEASE_LIBRARIES)
    set(PLEXUM_MSI_LIBRARIES ${PLEXUM_MSI_LIBRARIES_${PLEXUM_MSI_RELEASE_LIBRARIES}})
  endif()
  if(bits EQUAL 64)
    set(folder x64)
    set(win64 yes)
  else()
    set(folder x86)
    set(win64 no)
  endif()
  set(file "[#Module${bits}File]")
  set(class "CLSID\\${PLEXUM_CLSID}")
  set(xml "")
  plexum_msi_value(xml "${class}" "" "${PLEXUM_CLASS_DESCRIPTION}")
  plexum_msi_value(xml "${class}\\InprocServer32" "" "${file}")
  plexum_msi_value(xml "${class}\\InprocServer32" ThreadingModel "${PLEXUM_THREADING_MODEL}")
  plexum_msi_value(xml "${class}\\ProgID" "" "${PLEXUM_PROGID}")
  plexum_msi_value(xml "${class}\\VersionIndependentProgID" "" "${PLEXUM_PROGID_INDEPENDENT}")
  plexum_msi_value(xml "${class}\\TypeLib" "" "${PLEXUM_LIBID}")
  if(ARG_SHARED)
    plexum_msi_value(xml "${PLEXUM_PROGID_INDEPENDENT}" "" "${PLEXUM_CLASS_DESCRIPTION}")
    plexum_msi_value(xml "${PLEXUM_PROGID_INDEPENDENT}\\CLSID" "" "${PLEXUM_CLSID}")
    plexum_msi_value(xml "${PLEXUM_PROGID_INDEPENDENT}\\CurVer" "" "${PLEXUM_PROGID}")
    plexum_msi_value(xml "${PLEXUM_PROGID}" "" "${PLEXUM_CLASS_DESCRIPTION}")
    plexum_msi_value(xml "${PLEXUM_PROGID}\\CLSID" "" "${PLEXUM_CLSID}")
  endif()
  foreach(row IN LISTS PLEXUM_MSI_LIBRARIES)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 libid)
    list(GET fields 1 version)
    list(GET fields 2 locale)
    list(GET fields 3 flags)
    list(GET fields 4 resource)
    list(GET fields 5 title)
    list(GET fields 6 interfaces)
    set(library "TypeLib\\${libid}\\${version}")
    if(resource EQUAL 1)
      set(path "${file}")
    else()
      set(path "${file}\\${resource}")
    endif()
    if(ARG_SHARED)
      plexum_msi_value(xml "${library}" "" "${title}")
      plexum_msi_value(xml "${library}\\FLAGS" "" "${flags}")
      # The help directory as regsvr32 of the 64-bit module, then of the
      # 32-bit one, leaves it: the module registers its own library (1)
      # without one, which the platform then makes the folder of the
      # registration that created the key, and its other libraries with the
      # module's folder, the last registration's.
      if(package_bits EQUAL 64 AND resource EQUAL 1)
        set(help x64)
      else()
        set(help x86)
      endif()
      plexum_msi_value(xml "${library}\\HELPDIR" "" "[INSTALLDIR]${help}")
    endif()
    # Its path for its own locale and for the neutral one, as the module's
    # own registration records it.
    plexum_msi_value(xml "${library}\\${locale}\\win${bits}" "" "${path}")
    plexum_msi_value(xml "${library}\\0\\win${bits}" "" "${path}")
    string(REPLACE "," ";" interfaces "${interfaces}")
    foreach(interface IN LISTS interfaces)
      string(REGEX REPLACE "=.*" "" iid "${interface}")
      string(REGEX REPLACE "^[^=]*=" "" name "${interface}")
      set(key "Interface\\${iid}")
      plexum_msi_value(xml "${key}" "" "${name}")
      plexum_msi_value(xml "${key}\\ProxyStubClsid" "" "${PLEXUM_OLEAUTOMATION_PROXY}")
      plexum_msi_value(xml "${key}\\ProxyStubClsid32" "" "${PLEXUM_OLEAUTOMATION_PROXY}")
      plexum_msi_value(xml "${key}\\TypeLib" "" "${libid}")
      plexum_msi_value(xml "${key}\\TypeLib" Version "${version}")
    endforeach()
  endforeach()
  set(files "")
  foreach(tlb IN LISTS PLEXUM_MSI_LIBRARY_FILES)
    string(MAKE_C_IDENTIFIER "${tlb}" id)
    string(APPEND files "                <File Id=\"${id}_${bits}\" Name=\"${tlb}\" Source=\"${folder}/${tlb}\"/>\n")
  endforeach()
  set(${var} "${${var}}          <Directory Id=\"MODULEDIR${bits}\" Name=\"${folder}\">
            <Component Id=\"Module${bits}\" Guid=\"${PLEXUM_MSI_GUID_${package_bits}_Module${bits}}\" Win64=\"${win64}\">
                <File Id=\"Module${bits}File\" Name=\"Plexum${bits}.dll\" Source=\"${folder}/Plexum${bits}.dll\" KeyPath=\"yes\"/>
${files}${xml}            </Component>
          </Directory>
" PARENT_SCOPE)
endfunction()

# The type library files beside a module file: those of its tree, or this
# tree's for a module given as a generator expression (this tree's own).
function(plexum_module_tlb_dir var module_file)
  if(module_file MATCHES "^\\$<")
    get_target_property(tlb object PLEXUM_TLB)
    get_filename_component(dir ${tlb} DIRECTORY)
  else()
    get_filename_component(tree ${module_file} DIRECTORY)
    get_filename_component(tree ${tree} DIRECTORY)
    set(dir ${tree}/object/idl)
  endif()
  set(${var} ${dir} PARENT_SCOPE)
endfunction()

function(plexum_msi_package name)
  plexum_deployment_facts()
  cmake_parse_arguments(ARG "ANY_WINDOWS" "BITS;VERSION;OUT;LIBRARIES_OF" "MODULES" ${ARGN})
  # LIBRARIES_OF <release>: the package registers the libraries as that
  # release did (PLEXUM_MSI_LIBRARIES_<release>), for an older package.
  set(PLEXUM_MSI_RELEASE_LIBRARIES "")
  if(ARG_LIBRARIES_OF)
    if(NOT DEFINED PLEXUM_MSI_LIBRARIES_${ARG_LIBRARIES_OF})
      message(FATAL_ERROR "plexum_msi_package(${name}): no libraries of release ${ARG_LIBRARIES_OF}")
    endif()
    set(PLEXUM_MSI_RELEASE_LIBRARIES ${ARG_LIBRARIES_OF})
  endif()
  if(NOT PLEXUM_WIXL OR NOT PLEXUM_MSIBUILD)
    message(FATAL_ERROR "wixl or msibuild not found: cmake/install-deps.sh installs them (packages wixl, msitools)")
  endif()
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" found "${ARG_VERSION}")
  if(NOT found)
    message(FATAL_ERROR "plexum_msi_package(${name}): VERSION is <major>.<minor>, not ${ARG_VERSION}")
  endif()
  set(PLEXUM_MSI_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.0)
  set(PLEXUM_MSI_VERSION_NAME ${ARG_VERSION})
  set(bits ${ARG_BITS})
  set(PLEXUM_MSI_UPGRADE_CODE ${PLEXUM_MSI_UPGRADE_CODE_${bits}})
  set(PLEXUM_MSI_HEADER_GUID ${PLEXUM_MSI_GUID_${bits}_Header})
  set(PLEXUM_MSI_DOCUMENTS_GUID ${PLEXUM_MSI_GUID_${bits}_Documents})
  set(PLEXUM_MSI_MODULE_DIRECTORIES "")
  set(PLEXUM_MSI_COMPONENT_REFS "")
  set(rows "")
  set(installed "")
  # The modules, the shared keys with the one of the package's bitness.
  set(have "")
  foreach(item IN LISTS ARG_MODULES)
    string(REGEX REPLACE "=.*" "" module_bits "${item}")
    string(REGEX REPLACE "^[^=]*=" "" module_file "${item}")
    list(APPEND have ${module_bits})
    if(module_bits EQUAL 64)
      set(folder x64)
    else()
      set(folder x86)
    endif()
    set(shared "")
    if(module_bits EQUAL bits)
      set(shared SHARED)
    endif()
    plexum_msi_module_xml(PLEXUM_MSI_MODULE_DIRECTORIES ${bits} ${module_bits} ${shared})
    string(APPEND PLEXUM_MSI_COMPONENT_REFS "      <ComponentRef Id=\"Module${module_bits}\"/>\n")
    # wixl has no element for a key without values: the class's Control key.
    string(APPEND rows "INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) VALUES ('Control${module_bits}', 0, 'CLSID\\${PLEXUM_CLSID}\\Control', '*', 'Module${module_bits}')\n")
    plexum_module_tlb_dir(tlb_dir ${module_file})
    list(APPEND installed ${folder}=${module_file})
    foreach(tlb IN LISTS PLEXUM_MSI_LIBRARY_FILES)
      list(APPEND installed ${folder}=${tlb_dir}/${tlb})
    endforeach()
  endforeach()
  if(bits EQUAL 64)
    set(PLEXUM_MSI_ARCH x64)
    set(PLEXUM_MSI_PROGRAM_FILES ProgramFiles64Folder)
    set(PLEXUM_MSI_WIN64 yes)
    set(PLEXUM_MSI_FOR "64-bit Windows")
    set(PLEXUM_MSI_CONDITION "")
    set(expected "32;64")
    # A 32-bit package of any version that an earlier release let install
    # on 64-bit Windows goes first too: its keys would be this package's.
    string(APPEND rows "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `VersionMax`, `Language`, `Attributes`, `Remove`, `ActionProperty`) VALUES ('{${PLEXUM_MSI_UPGRADE_CODE_32}}', '0.0.0', '', '', 256, '', 'WIX_UPGRADE_DETECTED')\n")
  elseif(bits EQUAL 32)
    set(PLEXUM_MSI_ARCH x86)
    set(PLEXUM_MSI_PROGRAM_FILES ProgramFilesFolder)
    set(PLEXUM_MSI_WIN64 no)
    set(PLEXUM_MSI_FOR "32-bit Windows")
    # On 64-bit Windows the 64-bit package holds both modules; two Plexum
    # products would hold the keys both views share.
    set(PLEXUM_MSI_CONDITION "    <Condition Message=\"This package is for 32-bit Windows. On 64-bit Windows install Plexum64.msi, which holds both modules.\">NOT VersionNT64</Condition>")
    if(ARG_ANY_WINDOWS)
      set(PLEXUM_MSI_CONDITION "")
    endif()
    set(expected "32")
  else()
    message(FATAL_ERROR "plexum_msi_package(${name}): BITS is 32 or 64, not ${bits}")
  endif()
  list(SORT have)
  if(NOT have STREQUAL expected)
    message(FATAL_ERROR "plexum_msi_package(${name}): the ${bits}-bit package holds the modules ${expected}, not ${have}")
  endif()
  # One product code for each package and version, the same in every build:
  # a rebuilt package of the same version is the same product.
  string(UUID PLEXUM_MSI_PRODUCT_CODE NAMESPACE ${PLEXUM_MSI_UPGRADE_CODE}
         NAME "Plexum${bits} ${ARG_VERSION}" TYPE SHA1 UPPER)

  set(src ${CMAKE_BINARY_DIR}/deploy/${name}/msi)
  configure_file(${PROJECT_SOURCE_DIR}/server/msi/plexum.wxs.in ${src}/package.wxs @ONLY)
  file(WRITE ${src}/rows.sql.new "${rows}")
  configure_file(${src}/rows.sql.new ${src}/rows.sql COPYONLY)
  # The documents as the package carries them (packaging/make-package.cmake).
  set(VERSION ${ARG_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/INSTALL.txt ${CMAKE_BINARY_DIR}/deploy/${name}/INSTALL.txt
                 @ONLY NEWLINE_STYLE CRLF)
  get_target_property(own_tlb object PLEXUM_TLB)
  get_filename_component(idl_dir ${own_tlb} DIRECTORY)
  list(APPEND installed include=${idl_dir}/plexum_h.h include=${idl_dir}/plexum_i.c
       include=${idl_dir}/plexum_arrays_h.h include=${idl_dir}/plexum_arrays_i.c
       .=${PROJECT_SOURCE_DIR}/README.md .=${PROJECT_SOURCE_DIR}/LICENSE .=${CMAKE_BINARY_DIR}/deploy/${name}/INSTALL.txt)
  set(depends "")
  foreach(item IN LISTS installed)
    string(REGEX REPLACE "^[^=]*=" "" path "${item}")
    if(NOT path MATCHES "^\\$<")
      list(APPEND depends ${path})
    endif()
  endforeach()
  foreach(item IN LISTS ARG_MODULES)
    if(item MATCHES "=\\$<TARGET_FILE:([^>]*)>$")
      list(APPEND depends ${CMAKE_MATCH_1})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${ARG_OUT}
    COMMAND sh ${PROJECT_SOURCE_DIR}/server/msi/build.sh ${PLEXUM_WIXL} ${PLEXUM_MSIBUILD} ${PLEXUM_MSI_ARCH}
            ${src} package ${ARG_OUT} ${installed}
    DEPENDS object ${depends} ${PROJECT_SOURCE_DIR}/server/msi/build.sh ${src}/package.wxs ${src}/rows.sql
    COMMENT "Building the installer ${name} ${ARG_VERSION} (${ARG_OUT})"
    VERBATIM)
  add_custom_target(${name}_msi ALL DEPENDS ${ARG_OUT})
endfunction()

function(plexum_deployment module)
  plexum_deployment_facts()
  cmake_parse_arguments(ARG "" "FILE;TLB;BITS;REGFREE_CLIENTS;MODULE32" "" ${ARGN})
  get_target_property(own_tlb object PLEXUM_TLB)
  if(NOT ARG_FILE)
    set(ARG_FILE $<TARGET_FILE:${module}>)
    set(ARG_TLB ${own_tlb})
  endif()
  if(NOT ARG_TLB)
    plexum_module_tlb_dir(tlb_dir ${ARG_FILE})
    set(ARG_TLB ${tlb_dir}/plexum.tlb)
  endif()
  # The second library, the file beside the first.
  get_filename_component(tlb_dir ${ARG_TLB} DIRECTORY)
  set(arrays_tlb ${tlb_dir}/plexum_arrays.tlb)
  if(NOT ARG_BITS)
    math(EXPR ARG_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
  endif()
  set(out ${CMAKE_BINARY_DIR}/deploy/${module})
  if(ARG_BITS EQUAL 64)
    set(PLEXUM_ASSEMBLY_ARCH amd64)
    set(folder x64)
  elseif(ARG_BITS EQUAL 32)
    set(PLEXUM_ASSEMBLY_ARCH x86)
    set(folder x86)
  else()
    message(FATAL_ERROR "plexum_deployment(${module}): BITS is 32 or 64, not ${ARG_BITS}")
  endif()
  set(PLEXUM_MODULE ${module})
  set(PLEXUM_ASSEMBLY_NAME Plexum.${module})
  set(manifest ${out}/${PLEXUM_ASSEMBLY_NAME}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/server/Plexum.manifest.in ${manifest} @ONLY NEWLINE_STYLE CRLF)

  # The installer: the 32-bit module's alone, the 64-bit module's with the
  # 32-bit one beside it.
  set(msi "")
  if(ARG_BITS EQUAL 32)
    set(msi ${out}/${module}.msi)
    plexum_msi_package(${module} BITS 32 VERSION ${PLEXUM_VERSION} OUT ${msi} MODULES 32=${ARG_FILE})
  elseif(ARG_MODULE32)
    set(msi ${out}/${module}.msi)
    plexum_msi_package(${module} BITS 64 VERSION ${PLEXUM_VERSION} OUT ${msi}
                       MODULES 64=${ARG_FILE} 32=${ARG_MODULE32})
  endif()
  if(msi)
    add_custom_target(${module}_deployment ALL DEPENDS ${manifest} ${module}_msi)
  else()
    add_custom_target(${module}_deployment ALL DEPENDS ${manifest})
  endif()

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
  set_property(GLOBAL APPEND PROPERTY PLEXUM_DEPLOYED_DIST_FILES ${folder}=${manifest})
  if(msi)
    set_property(GLOBAL APPEND PROPERTY PLEXUM_DEPLOYED_DIST_FILES ${folder}=${msi})
  endif()
endfunction()
