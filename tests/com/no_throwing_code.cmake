# Fails when a library of the module refers to C++ exception machinery or to
# the throwing operator new: code that could let std::bad_alloc (or any
# exception) out of an exported function or an interface operation.
#   cmake -DNM=<nm> -DLIBRARIES=<a;b;...> -P no_throwing_code.cmake
set(forbidden "__cxa_throw|__cxa_allocate_exception|__cxa_begin_catch|_Znw[jmy]$|_Zna[jmy]$|_ZSt[0-9]+__throw_")
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} -u ${library} OUTPUT_VARIABLE undefined RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} could not read ${library}")
  endif()
  string(REPLACE "\n" ";" symbols "${undefined}")
  foreach(line IN LISTS symbols)
    string(STRIP "${line}" line)
    string(REGEX REPLACE "^U +" "" symbol "${line}")
    if(symbol MATCHES "${forbidden}")
      message(SEND_ERROR "${library} uses ${symbol}")
    endif()
  endforeach()
endforeach()
