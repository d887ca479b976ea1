# Installs the build into a scratch prefix and checks what a desktop needs
# is there and valid: cmake -DBUILD=... -DPREFIX=... -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
  message(FATAL_ERROR "install failed: ${result}")
endif()

set(id io.github.nepriedit.NepriEdit)
set(expected bin/nepriedit share/applications/${id}.desktop share/metainfo/${id}.metainfo.xml)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${id}.png)
endforeach()
foreach(file ${expected})
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND test -x ${PREFIX}/bin/nepriedit RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "bin/nepriedit is not executable")
endif()

execute_process(COMMAND desktop-file-validate ${PREFIX}/share/applications/${id}.desktop
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result OR out)
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
# Errors fail, and warnings too, but for the homepage the project has not
# got: appstreamcli 1.0 counts that warning as a failed validation. The
# verdict is read from the report, which both 0.16 and 1.0 write alike.
execute_process(COMMAND appstreamcli validate --no-net
                        ${PREFIX}/share/metainfo/${id}.metainfo.xml
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" issues "${out}")
set(faults "")
foreach(issue ${issues})
  string(STRIP "${issue}" issue)
  if(issue MATCHES "^W: [^ ]+ url-homepage-missing$")
    message("appstreamcli validate, for what the project has not got: ${issue}")
  else()
    string(APPEND faults "${issue}\n")
  endif()
endforeach()
if(faults OR (result AND NOT issues))
  message(FATAL_ERROR "appstreamcli validate: ${out}")
endif()
# The desktop entry names what was installed.
file(STRINGS ${PREFIX}/share/applications/${id}.desktop entry)
if(NOT "Exec=nepriedit" IN_LIST entry OR NOT "Icon=${id}" IN_LIST entry)
  message(FATAL_ERROR "the desktop entry does not start nepriedit with its icon")
endif()
