# Packs FILES (a list) flat into the zip ZIP, through the scratch folder
# WORK, so that the same inputs give the same bytes: each entry dated EPOCH
# (seconds), mode 0644, no extra fields (uid, gid, Unix times), in the order
# given.
#   cmake -DZIP=... -DWORK=... -DEPOCH=... -DFILES=a;b -P reproducible_zip.cmake
cmake_minimum_required(VERSION 3.25)

# Zip entries start in 1980.
if(NOT EPOCH MATCHES "^[0-9]+$" OR EPOCH LESS 315532800)
  message(FATAL_ERROR "the zip's date must be a time from 1980 on, in seconds: '${EPOCH}'")
endif()

find_program(ZIP_PROGRAM zip REQUIRED)
set(stage ${WORK}/stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
set(names)
foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME)
  file(COPY_FILE ${file} ${stage}/${name})
  file(CHMOD ${stage}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND names ${name})
endforeach()
# Zip entries carry local time: UTC makes the date the same everywhere.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC touch -d @${EPOCH} ${names}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "touch failed: ${result}")
endif()
file(REMOVE ${ZIP} ${ZIP}.part)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -X -D -q ${ZIP}.part ${names}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "zip failed: ${result}")
endif()
file(RENAME ${ZIP}.part ${ZIP})
