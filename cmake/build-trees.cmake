# How the build trees of one checkout find each other. A test tree tests the
# release modules of the module trees, runs a 64-bit tree's programs and the
# package `make dist` made; a 32-bit module tree packs the 64-bit one's
# module. The presets name those places relative to the tree that uses them
# (`../win64-release`, given with a type so that CMake keeps them as they
# are), so that the trees lie wherever their parent folder does. A relative
# value is taken against this build tree here, once; the normal variable
# made here is what the project reads (policy CMP0126: the declarations'
# set(... CACHE ...) leave it).
foreach(var PLEXUM_MODULE_32 PLEXUM_MODULE_64 PLEXUM_TESTS_64 PLEXUM_RELEASE_64 PLEXUM_PACKAGE_DIR)
  if(NOT "$CACHE{${var}}" STREQUAL "")
    set(${var} "$CACHE{${var}}")
    cmake_path(ABSOLUTE_PATH ${var} BASE_DIRECTORY ${CMAKE_BINARY_DIR} NORMALIZE)
  endif()
endforeach()

# The template Wine prefix that every Wine prefix of the tree is cloned from
# (cmake/wine-prefix.sh reads this entry; relative: to the tree). The
# presets give the trees of a checkout one, beside them.
if(WIN32)
  set(PLEXUM_WINE_TEMPLATE "" CACHE STRING
    "Template Wine prefix the tree's prefixes are cloned from (empty: wineprefix-template in the tree)")
endif()
