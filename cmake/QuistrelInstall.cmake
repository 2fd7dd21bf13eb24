# The installed layout: the program in bin/, the tools it drives in
# libexec/quistrel/, qsm.ini with its word lists and the help file in
# share/quistrel/. The program looks for exactly these folders beside its own
# (platform/childprocess: toolFolders, dataFolderOf), so the prefix is free.
install(TARGETS quistrel RUNTIME DESTINATION bin)
install(TARGETS qs zb qsm qscmd qskwic RUNTIME DESTINATION libexec/quistrel)
install(FILES
  ${PROJECT_SOURCE_DIR}/app/help/qs.htm
  ${PROJECT_SOURCE_DIR}/tools/qsm/qsm.ini
  ${PROJECT_SOURCE_DIR}/tools/qsm/en_US.irregular
  ${PROJECT_SOURCE_DIR}/tools/qsm/en_US.verbs
  ${PROJECT_SOURCE_DIR}/tools/qsm/en_US.notforms
  ${PROJECT_SOURCE_DIR}/tools/qsm/ru_RU.irregular
  ${PROJECT_SOURCE_DIR}/tools/qsm/ru_RU.missing
  ${PROJECT_SOURCE_DIR}/tools/qsm/ru_RU.prefixed
  ${PROJECT_SOURCE_DIR}/tools/qsm/ru_RU.short
  ${PROJECT_SOURCE_DIR}/tools/qsm/ru_RU.past
  ${PROJECT_SOURCE_DIR}/tools/qsm/ru_RU.notforms
  ${PROJECT_SOURCE_DIR}/tools/qsm/ru_RU.homographs
  DESTINATION share/quistrel)

# The desktop: the menu entry, the icon and the project files' type.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/quistrel.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/app/resources/images/quistrel.svg
  DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/quistrel-mime.xml
  DESTINATION share/mime/packages RENAME quistrel.xml)

# cpack -G DEB (in the build folder) makes the Debian package. Shared
# libraries give their packages; the rest is what the program finds at run
# time: the dictionaries and WordNet lists qsm.ini names, the SVG plugins that
# draw the artwork, and the desktop's opener for pages and the help.
set(CPACK_PACKAGE_NAME quistrel)
set(CPACK_PACKAGE_VENDOR "Quistrel")
set(CPACK_PACKAGE_CONTACT "Quistrel maintainers <quistrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Word-frequency tabulation of Russian and English text collections")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "hunspell-ru, hunspell-en-us, wordnet-base, libqt6svg6, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# The lemma index is checked, and made again where the dictionaries differ,
# on installing and whenever a package updates the hunspell dictionaries or
# WordNet; it goes with the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${PROJECT_SOURCE_DIR}/packaging/postinst;${PROJECT_SOURCE_DIR}/packaging/postrm;${PROJECT_SOURCE_DIR}/packaging/triggers")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_GENERATOR DEB)
include(CPack)
