# cmake --install lays out the client as a desktop application; CPack turns that into a .deb.
include(GNUInstallDirs)

# GTK names the window's WM_CLASS after the program file; the desktop entry must say the
# same so that docks put the running window under the entry's icon.
set(QUILLORY_WM_CLASS quillory)
set(generated ${CMAKE_BINARY_DIR}/generated/packaging)
set(QUILLORY_DESKTOP_FILE ${generated}/${QUILLORY_IDENTIFIER}.desktop)
set(QUILLORY_METAINFO_FILE ${generated}/${QUILLORY_IDENTIFIER}.metainfo.xml)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/linux/desktop-entry.in ${QUILLORY_DESKTOP_FILE} @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/linux/metainfo.xml.in ${QUILLORY_METAINFO_FILE} @ONLY)

install(TARGETS quillory RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUILLORY_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUILLORY_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Every size the artwork comes in; icon.png is the 512 px master.
set(QUILLORY_ICON_SIZES 16 24 32 48 64 256 512)
foreach(size IN LISTS QUILLORY_ICON_SIZES)
  if(size EQUAL 512)
    set(png ${QUILLORY_ICON_DIR}/icon.png)
  else()
    set(png ${QUILLORY_ICON_DIR}/icon-${size}.png)
  endif()
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${QUILLORY_IDENTIFIER}.png)
endforeach()

# What Debian asks of every package besides the program: the copyright file, a changelog
# (compressed without a name or date in the gzip header, so that two builds agree), a manual
# page, and lintian's overrides with their reasons.
set(QUILLORY_MAINTAINER_EMAIL "" CACHE STRING "The package maintainer's e-mail address; empty: packages@<service domain>")
if(QUILLORY_MAINTAINER_EMAIL STREQUAL "")
  set(QUILLORY_MAINTAINER "${QUILLORY_AUTHOR} <packages@${QUILLORY_SERVICE_DOMAIN}>")
else()
  set(QUILLORY_MAINTAINER "${QUILLORY_AUTHOR} <${QUILLORY_MAINTAINER_EMAIL}>")
endif()
string(REPLACE "{version}" "${QUILLORY_VERSION}" QUILLORY_RELEASE_NOTES "${QUILLORY_RELEASE_NOTES_URL_VALUE}")
execute_process(COMMAND date -u -d "${QUILLORY_RELEASE_DATE} 00:00:00" "+%a, %d %b %Y %H:%M:%S +0000"
  OUTPUT_VARIABLE QUILLORY_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/linux/copyright.in ${generated}/doc/copyright @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/linux/changelog.in ${generated}/doc/changelog @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/linux/quillory.1.in ${generated}/man/quillory.1 @ONLY)
foreach(file doc/changelog man/quillory.1)
  execute_process(COMMAND gzip -9 -n -c ${generated}/${file} OUTPUT_FILE ${generated}/${file}.gz
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${generated}/doc/copyright ${generated}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillory)
install(FILES ${generated}/man/quillory.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/linux/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME quillory)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillory)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${QUILLORY_PUBLISHER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the ${QUILLORY_PRODUCT_NAME} service")
set(CPACK_PACKAGE_DIRECTORY ${QUILLORY_PACKAGE_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUILLORY_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${QUILLORY_SERVICE_WWW_HOST}/")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "One window that shows the ${QUILLORY_PRODUCT_NAME} service and never leaves it.
The signed-in session is kept in the user's data folder between runs.")
# The library dependencies come from the binary itself (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Spelling in text fields needs a dictionary of the user's language: English by default,
# any other hunspell dictionary does as well.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary")
set(QUILLORY_SOURCE_DATE_EPOCH_TOOL ${CMAKE_CURRENT_SOURCE_DIR}/source-date-epoch)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/linux/cpack-project.cmake.in ${generated}/cpack-project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${generated}/cpack-project.cmake)
include(CPack)
