# Wayland client protocols: wayland-scanner turns each description into a
# client header and its interface tables in the build tree at build time.
# kirune_wayland_protocols carries them for the platform library and the tests'
# tools; headers are included by file name ("wlr-screencopy-unstable-v1-client-protocol.h").
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_SCANNER OR NOT WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR "wayland-scanner and wayland-protocols are needed (scripts/deps.txt)")
endif()

set(KIRUNE_WAYLAND_GEN ${CMAKE_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${KIRUNE_WAYLAND_GEN})
set(wayland_xmls
  ${PROJECT_SOURCE_DIR}/third_party/wlr-protocols/wlr-screencopy-unstable-v1.xml
  ${PROJECT_SOURCE_DIR}/third_party/wlr-protocols/wlr-foreign-toplevel-management-unstable-v1.xml
  ${PROJECT_SOURCE_DIR}/third_party/wlr-protocols/wlr-virtual-pointer-unstable-v1.xml
  ${PROJECT_SOURCE_DIR}/third_party/wlr-protocols/wlr-layer-shell-unstable-v1.xml
  ${PROJECT_SOURCE_DIR}/src/platform/wayland/protocols/data-control-v1.xml
  ${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml)
set(wayland_gen)
foreach(xml IN LISTS wayland_xmls)
  get_filename_component(base ${xml} NAME_WE)
  set(h ${KIRUNE_WAYLAND_GEN}/${base}-client-protocol.h)
  set(c ${KIRUNE_WAYLAND_GEN}/${base}-protocol.c)
  add_custom_command(OUTPUT ${h} ${c}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${h}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${c}
    DEPENDS ${xml}
    COMMENT "wayland-scanner ${base}")
  list(APPEND wayland_gen ${h} ${c})
endforeach()
add_library(kirune_wayland_protocols STATIC ${wayland_gen})
target_include_directories(kirune_wayland_protocols PUBLIC ${KIRUNE_WAYLAND_GEN})
target_link_libraries(kirune_wayland_protocols PUBLIC PkgConfig::WAYLAND)
# Generated tables only: built plain in the sanitizer tree too, so that the tests' plain
# helper programs can link them.
if(KIRUNE_SANITIZE)
  target_compile_options(kirune_wayland_protocols PRIVATE -fno-sanitize=all)
endif()
