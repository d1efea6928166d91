# Shared helpers for the project's CMake files.

# j6_add_gtest(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT <seconds>] [LABELS <labels...>]
#              [MAIN <target>])
# One test executable is one CTest test. Each test gets a home and runtime directory of its own,
# so no test reaches the user's real hive, profiles or sockets. MAIN replaces GoogleTest's main (GUI tests
# take j6_gui_test_main, which makes the QApplication first).
function(j6_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT;MAIN" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN GTest::gtest_main)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${ARG_MAIN})
  set(sandbox ${CMAKE_BINARY_DIR}/test-sandbox/${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "HOME=${sandbox}/home;XDG_CONFIG_HOME=${sandbox}/config;XDG_DATA_HOME=${sandbox}/data;XDG_RUNTIME_DIR=${sandbox}/run;J6_TEST_SANDBOX=${sandbox};J6_SOURCE_DIR=${CMAKE_SOURCE_DIR};J6_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QT_QPA_PLATFORM=offscreen")
  file(MAKE_DIRECTORY ${sandbox}/home ${sandbox}/config ${sandbox}/data ${sandbox}/run)
  # Qt and the desktop expect a runtime directory only its owner can enter.
  file(CHMOD ${sandbox}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# j6_add_gtests(TESTS <names...> LIBS <targets...> [MAIN <target>] [TIMEOUT <seconds>] [DEPENDS <targets...>])
# Each listed name is one test program built from <name>.cpp of the calling folder. DEPENDS names targets
# the tests need built first (data files, skins, the programs they start).
function(j6_add_gtests)
  cmake_parse_arguments(ARG "" "TIMEOUT;MAIN" "TESTS;LIBS;DEPENDS" ${ARGN})
  if(NOT ARG_TESTS)
    message(FATAL_ERROR "j6_add_gtests: no TESTS listed")
  endif()
  foreach(name ${ARG_TESTS})
    j6_add_gtest(${name} SOURCES ${name}.cpp LIBS ${ARG_LIBS} TIMEOUT ${ARG_TIMEOUT} MAIN ${ARG_MAIN})
    if(ARG_DEPENDS)
      add_dependencies(${name} ${ARG_DEPENDS})
    endif()
  endforeach()
endfunction()

# j6_desktop_tests(<names...>) for tests that start an X server and a window manager of their own: they run
# one at a time, so two desktops never share the machine's cores with each other's window manager.
function(j6_desktop_tests)
  set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK x_desktop)
endfunction()
