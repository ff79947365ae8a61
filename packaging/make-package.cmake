# Lays out the package and zips it: cmake -DSOURCE=... -DOUT=... -DVERSION=...
#   -DMODULE32=... -DTLB32=... -DMODULE64=... -DTLB64=... -DHEADER=...
#   -DHEADER64=... -DGUIDS=... [-DEXTRA=<folder>=<file>|...] -P make-package.cmake
# The zip lists its files in a fixed order with a fixed time, so the same
# modules give the same package.
foreach(input MODULE32 TLB32 MODULE64 TLB64 HEADER HEADER64 GUIDS)
  if(NOT EXISTS "${${input}}")
    message(FATAL_ERROR "package: ${input} ${${input}} is missing (build both release trees first)")
  endif()
endforeach()
# Both modules implement one interface: the header must be the same whichever
# build made it.
file(SHA256 ${HEADER} header32)
file(SHA256 ${HEADER64} header64)
if(NOT header32 STREQUAL header64)
  message(FATAL_ERROR "package: the 32-bit and 64-bit builds generated different headers")
endif()

set(name plexum-${VERSION})
set(root ${OUT}/${name})
file(REMOVE_RECURSE ${root} ${OUT}/${name}.zip)
file(MAKE_DIRECTORY ${root}/x86 ${root}/x64 ${root}/include ${root}/examples)
file(COPY ${MODULE32} ${TLB32} DESTINATION ${root}/x86)
file(COPY ${MODULE64} ${TLB64} DESTINATION ${root}/x64)
file(COPY ${HEADER} ${GUIDS} DESTINATION ${root}/include)
file(COPY ${SOURCE}/examples/demo.vbs ${SOURCE}/examples/demo.js ${SOURCE}/examples/plexum_client.cpp
     ${SOURCE}/examples/Makefile.mingw ${SOURCE}/examples/Makefile.msvc
     DESTINATION ${root}/examples)
# The user's documents; the developers' guide stays in the repository.
file(COPY ${SOURCE}/README.md ${SOURCE}/LICENSE DESTINATION ${root})
string(REPLACE "|" ";" extra "${EXTRA}")
foreach(item IN LISTS extra)
  string(FIND "${item}" "=" split)
  if(split LESS 1)
    message(FATAL_ERROR "package: extra file ${item} is not <folder>=<file>")
  endif()
  string(SUBSTRING "${item}" 0 ${split} folder)
  math(EXPR split "${split} + 1")
  string(SUBSTRING "${item}" ${split} -1 file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "package: extra file ${file} is missing")
  endif()
  file(COPY ${file} DESTINATION ${root}/${folder})
endforeach()
# Windows line ends for Notepad.
configure_file(${SOURCE}/packaging/INSTALL.txt ${root}/INSTALL.txt @ONLY NEWLINE_STYLE CRLF)

file(GLOB_RECURSE files RELATIVE ${OUT} ${root}/*)
list(SORT files)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${name}.zip --format=zip "--mtime=2026-01-01 00:00:00Z" ${files}
                WORKING_DIRECTORY ${OUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "package: zip failed")
endif()
message(STATUS "package: ${OUT}/${name}.zip")
