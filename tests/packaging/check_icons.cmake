# Runs packaging/icons/make_icons.py into a scratch folder and compares
# what it draws with the committed files, both ways.
#   cmake -DPYTHON=... -DPACKAGING=... -DWORK=... -P check_icons.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${PYTHON} ${PACKAGING}/icons/make_icons.py ${WORK}
                RESULT_VARIABLE result ERROR_VARIABLE error)
if(result)
  message(FATAL_ERROR "make_icons.py failed: ${error}")
endif()
file(GLOB_RECURSE drawn RELATIVE ${WORK} ${WORK}/*)
if(NOT drawn)
  message(FATAL_ERROR "make_icons.py drew nothing")
endif()
foreach(name ${drawn})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name} ${PACKAGING}/${name}
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${name} is not what make_icons.py draws: run it and commit the output")
  endif()
endforeach()
file(GLOB_RECURSE committed RELATIVE ${PACKAGING} ${PACKAGING}/*.png ${PACKAGING}/*.ico)
foreach(name ${committed})
  if(NOT name IN_LIST drawn)
    message(FATAL_ERROR "${name} is not drawn by make_icons.py")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
