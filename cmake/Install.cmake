# What a packager installs: the binary, the desktop entry, the icon in the
# hicolor theme at every size of our icon set, drawn by the binary's own
# --icons mode at build time (it needs no display), the bash completion and
# the manual page.
include(GNUInstallDirs)

set(icon_dir ${CMAKE_BINARY_DIR}/iconset)
set(icon_sizes 16 32 128 256 512)
set(icon_files)
foreach(n IN LISTS icon_sizes)
  list(APPEND icon_files ${icon_dir}/icon_${n}x${n}.png ${icon_dir}/icon_${n}x${n}@2x.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:kirune-shot> --icons ${icon_dir}
  DEPENDS kirune-shot
  COMMENT "Drawing the icon set")
add_custom_target(kirune_iconset ALL DEPENDS ${icon_files})

# Compressed as Debian's policy asks of manual pages; -n keeps the build reproducible.
set(man_page ${CMAKE_BINARY_DIR}/kirune-shot.1.gz)
add_custom_command(OUTPUT ${man_page}
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/data/kirune-shot.1 > ${man_page}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/kirune-shot.1
  COMMENT "Compressing the manual page")
add_custom_target(kirune_manpage ALL DEPENDS ${man_page})

# Installed stripped, as the package ships it (`cmake --install` strips only
# when asked); the debug information stays in the build tree.
install(CODE "if(NOT DEFINED CMAKE_INSTALL_DO_STRIP)\n  set(CMAKE_INSTALL_DO_STRIP 1)\nendif()")
install(TARGETS kirune-shot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The parts it loads at first use, where platform/module.cpp looks for them.
get_property(modules GLOBAL PROPERTY KIRUNE_MODULES)
install(TARGETS ${modules} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kirune-shot)
# A tree where only the application was built has no icon set yet: drawn here.
install(CODE "if(NOT EXISTS \"${icon_dir}/icon_512x512@2x.png\")
  execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env QT_QPA_PLATFORM=offscreen \"$<TARGET_FILE:kirune-shot>\" --icons \"${icon_dir}\"
                  RESULT_VARIABLE drawn)
  if(drawn)
    message(FATAL_ERROR \"drawing the icon set failed: \${drawn}\")
  endif()
endif()")
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Where bash-completion loads a command's completion on first use.
install(FILES ${PROJECT_SOURCE_DIR}/data/kirune-shot.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kirune-shot)
install(FILES ${PROJECT_SOURCE_DIR}/data/kirune-shot.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(n IN LISTS icon_sizes)
  install(FILES ${icon_dir}/icon_${n}x${n}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps RENAME kirune-shot.png)
  install(FILES ${icon_dir}/icon_${n}x${n}@2x.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}@2/apps RENAME kirune-shot.png)
endforeach()

# cpack -G DEB: runtime libraries found by dpkg-shlibdeps, plus what the
# program loads by name (the Qt platform plugin, the recognition models,
# the fonts the editor and the panels draw with).
set(CPACK_PACKAGE_NAME kirune-shot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kirune-shot developers <dev@kirune.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Screenshot, scroll capture and screen recording in the tray")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, libqt6svg6, qt6-image-formats-plugins, qt6-translations-l10n, tesseract-ocr-jpn, tesseract-ocr-eng, fonts-noto-cjk, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-xdgdesktopportal-platformtheme")
set(CPACK_STRIP_FILES ON)
include(CPack)
