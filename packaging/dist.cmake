# The package target `dist` of a 32-bit module tree: both release modules
# (this tree's and PLEXUM_RELEASE_64's), their type libraries, the generated
# header and GUID definitions, the examples and INSTALL.txt, into
# dist/plexum-<version>/ and dist/plexum-<version>.zip.
set(PLEXUM_RELEASE_64 "" CACHE PATH "64-bit module tree whose Plexum64.dll the package carries")
set(PLEXUM_DIST_DIR ${PROJECT_SOURCE_DIR}/dist CACHE PATH "Where `dist` writes the package")
# More files for the package (installers, manifests), each as
# <folder in the package>=<file>: append to PLEXUM_DIST_EXTRA before this
# file is included, or set it in the cache.
set(PLEXUM_DIST_EXTRA "${PLEXUM_DIST_EXTRA}" CACHE STRING "More package files: <folder>=<file>;...")
# regfree_client.<folder>.manifest, the application manifest that names the
# module's assembly, for the package's examples.
function(plexum_dist_app_manifest module arch folder)
  set(PLEXUM_MODULE ${module})
  set(PLEXUM_ASSEMBLY_ARCH ${arch})
  set(PLEXUM_ASSEMBLY_NAME Plexum.${module})
  set(file ${CMAKE_BINARY_DIR}/dist-files/regfree_client.${folder}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/examples/regfree_client.manifest.in ${file} @ONLY NEWLINE_STYLE CRLF)
  set(plexum_dist_extra ${plexum_dist_extra} examples=${file} PARENT_SCOPE)
endfunction()

if(PLEXUM_BITS EQUAL 32 AND PLEXUM_RELEASE_64)
  get_target_property(plexum_tlb object PLEXUM_TLB)
  get_filename_component(plexum_idl_dir ${plexum_tlb} DIRECTORY)
  # The manifests and installers of both modules (cmake/deployment.cmake).
  # The 64-bit module's installer holds both modules: it is built here.
  plexum_deployment(Plexum64 FILE ${PLEXUM_RELEASE_64}/server/Plexum64.dll BITS 64
                    MODULE32 $<TARGET_FILE:${PLEXUM_MODULE}>)
  set(plexum_dist_extra ${PLEXUM_DIST_EXTRA})
  get_property(deployed GLOBAL PROPERTY PLEXUM_DEPLOYED_DIST_FILES)
  list(APPEND plexum_dist_extra ${deployed}
       examples=${PROJECT_SOURCE_DIR}/examples/regfree_client.cpp
       # The second library (IPlexumArrays): its file beside each module, its
       # header and GUID definitions beside the first library's.
       x86=${plexum_idl_dir}/plexum_arrays.tlb x64=${PLEXUM_RELEASE_64}/object/idl/plexum_arrays.tlb
       include=${plexum_idl_dir}/plexum_arrays_h.h include=${plexum_idl_dir}/plexum_arrays_i.c)
  # The registration-free client's application manifest for each module.
  plexum_dist_app_manifest(Plexum32 x86 x86)
  plexum_dist_app_manifest(Plexum64 amd64 x64)
  add_custom_target(dist
    COMMAND ${CMAKE_COMMAND}
            -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT=${PLEXUM_DIST_DIR} -DVERSION=${PLEXUM_VERSION} -DPLEXUM_VERSION_QUAD=${PLEXUM_VERSION_QUAD}
            -DMODULE32=$<TARGET_FILE:${PLEXUM_MODULE}> -DTLB32=${plexum_tlb}
            -DMODULE64=${PLEXUM_RELEASE_64}/server/Plexum64.dll
            -DTLB64=${PLEXUM_RELEASE_64}/object/idl/plexum.tlb
            -DHEADER=${plexum_idl_dir}/plexum_h.h -DGUIDS=${plexum_idl_dir}/plexum_i.c
            -DHEADER64=${PLEXUM_RELEASE_64}/object/idl/plexum_h.h
            "-DEXTRA=$<JOIN:${plexum_dist_extra},|>"
            -P ${CMAKE_CURRENT_LIST_DIR}/make-package.cmake
    DEPENDS ${PLEXUM_MODULE}
    VERBATIM)
  add_dependencies(dist ${PLEXUM_MODULE}_deployment Plexum64_deployment)
endif()
