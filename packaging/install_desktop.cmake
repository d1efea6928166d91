# Run by `cmake --install`: writes the files that name the installed programs by their path, links the
# data into the program folder and the programs into bin/, and installs the application icon when the
# build made one. CMAKE_INSTALL_PREFIX is the prefix of this install; DESTDIR, when set, is put in front
# of every path written (file(INSTALL) does that by itself).
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(root "$ENV{DESTDIR}")
set(J6_PROGRAM_DIR "${prefix}/${J6_PROGRAM_SUBDIR}")

# The XDG autostart folder of a system install is /etc/xdg/autostart, as GNUInstallDirs puts /usr's
# configuration in /etc; any other prefix keeps it under itself.
if(prefix STREQUAL "/usr")
  set(autostart_dir "/etc/xdg/autostart")
else()
  set(autostart_dir "${prefix}/etc/xdg/autostart")
endif()

function(j6_install_configured template destination name)
  file(READ "${J6_PACKAGING_DIR}/${template}" text)
  string(CONFIGURE "${text}" text @ONLY)
  file(WRITE "${J6_STAGE_DIR}/${name}" "${text}")
  file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${J6_STAGE_DIR}/${name}")
endfunction()

foreach(template ${J6_DESKTOP_FILES})
  if(template STREQUAL "zokeyd.service.in")
    j6_install_configured(${template} "${prefix}/lib/systemd/user" zokeyd.service)
  elseif(template STREQUAL "j6-setting.service.in")
    j6_install_configured(${template} "${prefix}/lib/systemd/user" j6-setting.service)
  elseif(template STREQUAL "j6-setting-autostart.desktop.in")
    j6_install_configured(${template} "${autostart_dir}" j6-setting.desktop)
  elseif(template STREQUAL "j6-config.desktop.in")
    j6_install_configured(${template} "${prefix}/share/applications" j6-config.desktop)
  endif()
endforeach()

# The data beside the programs: a relative link in the program folder for every entry of the data
# folder. What an earlier install left there under the same name (a copy, an old link) gives way.
set(data_dir "${root}${prefix}/${J6_DATA_SUBDIR}")
file(RELATIVE_PATH data_from_programs "${prefix}/${J6_PROGRAM_SUBDIR}" "${prefix}/${J6_DATA_SUBDIR}")
file(GLOB data_entries LIST_DIRECTORIES true RELATIVE "${data_dir}" "${data_dir}/*")
list(SORT data_entries)
foreach(entry ${data_entries})
  set(link "${root}${prefix}/${J6_PROGRAM_SUBDIR}/${entry}")
  message(STATUS "Installing: ${link}")
  if(IS_SYMLINK "${link}")
    file(REMOVE "${link}")
  elseif(IS_DIRECTORY "${link}")
    file(REMOVE_RECURSE "${link}")
  else()
    file(REMOVE "${link}")
  endif()
  file(CREATE_LINK "${data_from_programs}/${entry}" "${link}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")
endforeach()

# The programs a user starts by name; each link leads into the program folder, where the program finds
# its data (the executable's own path is what it looks from).
file(MAKE_DIRECTORY "${root}${prefix}/bin")
foreach(program ${J6_LINKED_PROGRAMS})
  set(link "${root}${prefix}/bin/${program}")
  message(STATUS "Installing: ${link}")
  file(REMOVE "${link}")
  file(CREATE_LINK "../${J6_PROGRAM_SUBDIR}/${program}" "${link}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")
endforeach()

# The application icon: the skin generator's PNGs, each filed under its size in the hicolor theme by the
# name the desktop files use.
foreach(name app app_48 app_32 app_16)
  set(icon "${J6_BUILD_BIN_DIR}/skins/icon/${name}.png")
  if(NOT EXISTS "${icon}")
    continue()
  endif()
  file(READ "${icon}" header LIMIT 24 HEX)
  if(header MATCHES "^89504e470d0a1a0a........49484452(........)(........)")
    math(EXPR width "0x${CMAKE_MATCH_1}")
    math(EXPR height "0x${CMAKE_MATCH_2}")
    file(INSTALL DESTINATION "${prefix}/share/icons/hicolor/${width}x${height}/apps" TYPE FILE
         FILES "${icon}" RENAME j6-config.png)
  else()
    message(WARNING "${icon} is not a PNG image; no application icon installed")
  endif()
endforeach()
