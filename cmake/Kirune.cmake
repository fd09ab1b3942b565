# kirune_library(NAME DIR [EXCLUDE subdir...] DEPS ...): one library per folder,
# sources found by glob so a new file needs no edit here.
function(kirune_library name dir)
  cmake_parse_arguments(L "" "" "EXCLUDE;DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  foreach(ex IN LISTS L_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${dir}/${ex}/")
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_DEPS})
endfunction()

# kirune_module(NAME SOURCES ... DEPS ...): one of our parts loaded at first
# use (platform/module.h), NAME.so in KIRUNE_MODULE_DIR. Only its entry is
# visible; it must resolve everything it uses itself.
function(kirune_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  list(TRANSFORM M_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_library(${name} MODULE ${M_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${M_DEPS})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${KIRUNE_MODULE_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON AUTOMOC OFF)
  # The sanitizers' runtime is the program's, so only the plain tree can check this.
  if(NOT KIRUNE_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY KIRUNE_MODULES ${name})
endfunction()

# kirune_test(NAME [SERIAL|WAYLAND [SANITIZE]] SOURCES ... LIBS ...): a GoogleTest
# program whose cases ctest lists one by one. SERIAL cases drive the shared
# test display (windows, focus, grabs, synthetic input) and never run beside
# each other; the others run on Qt's offscreen platform so that no window of
# theirs shows up in another test's capture. The sanitizer tree builds the
# computations and only those SERIAL programs marked SANITIZE (work that
# races the display's services), to keep its build short. WAYLAND cases start
# private headless Wayland desktops of their own (scripts/wayland-session.sh),
# one at a time.
function(kirune_test name)
  cmake_parse_arguments(T "SERIAL;SANITIZE;WAYLAND" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} kirune_testsupport GTest::gtest GTest::gmock)
  if(KIRUNE_SANITIZE AND (T_SERIAL OR T_WAYLAND) AND NOT T_SANITIZE)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  set(props LABELS unit ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  if(T_SERIAL)
    set(props RESOURCE_LOCK x11display LABELS x11)
  elseif(T_WAYLAND)
    set(props RESOURCE_LOCK waylanddesktop LABELS wayland ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    target_compile_definitions(${name} PRIVATE KIRUNE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
    PROPERTIES ${props} TIMEOUT 300)
endfunction()
