# Builds NepriEdit.exe from the same sources in two fresh build trees at
# different paths and checks that the two files are the same bytes.
#   cmake -DSOURCE=... -DWORK=... -DTOOLCHAIN=... -P reproducible_exe.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(exes)
foreach(tree first second-tree)
  set(build ${WORK}/${tree})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -G Ninja
            -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release
            -DNEPRI_BUILD_TESTS=OFF
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  if(result)
    message(FATAL_ERROR "configuring ${tree} failed: ${error}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target NepriEdit -j 4
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result)
    message(FATAL_ERROR "building ${tree} failed: ${output}")
  endif()
  list(APPEND exes ${build}/ui/win32/NepriEdit.exe)
endforeach()
list(GET exes 0 first)
list(GET exes 1 second)
file(SHA256 ${first} first_hash)
file(SHA256 ${second} second_hash)
if(NOT first_hash STREQUAL second_hash)
  execute_process(COMMAND cmp -l ${first} ${second} OUTPUT_VARIABLE differences)
  string(SUBSTRING "${differences}" 0 400 differences)
  message(FATAL_ERROR "the two builds differ (offset, bytes in octal):\n${differences}")
endif()
message(STATUS "both builds: ${first_hash}")
file(REMOVE_RECURSE ${WORK})
