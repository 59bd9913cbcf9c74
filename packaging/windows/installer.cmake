# The per-user NSIS installer, built with every Windows build so that its tests can run.
option(QUILLORY_BUILD_INSTALLER "Build the Windows installer (needs makensis)" ON)
if(NOT QUILLORY_BUILD_INSTALLER OR NOT TARGET quillory)
  return()
endif()
find_program(QUILLORY_MAKENSIS makensis REQUIRED)

# Code signing, off unless a certificate is given. The certificate is a PKCS#12 file, or a
# PEM/DER certificate with QUILLORY_SIGN_KEY. Its password is never a cache variable: the
# build reads QUILLORY_SIGN_PASSWORD or the file named by QUILLORY_SIGN_PASSWORD_FILE from
# its environment.
set(QUILLORY_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate (.p12/.pfx, or PEM with QUILLORY_SIGN_KEY); empty: unsigned")
set(QUILLORY_SIGN_KEY "" CACHE FILEPATH "Private key for a PEM/DER signing certificate")
set(QUILLORY_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamping server for signatures; empty: none")

# Values go into NSIS strings, where "$" starts a variable: double it.
foreach(name PRODUCT_NAME VERSION PUBLISHER IDENTIFIER LEGAL_NOTICE SERVICE_WWW_HOST)
  string(REPLACE "$" "$$" value "${QUILLORY_${name}}")
  string(REPLACE "PRODUCT_NAME" "PRODUCT" nsis_name "${name}")
  string(REPLACE "SERVICE_WWW_HOST" "WWW_HOST" nsis_name "${nsis_name}")
  set(NSIS_${nsis_name} "${value}")
endforeach()
set(NSIS_VERSION_4 "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(QUILLORY_ICON_FILE ${QUILLORY_ICON_DIR}/quillory.ico)
set(identity ${CMAKE_BINARY_DIR}/generated/packaging/quillory.nsh)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/quillory.nsh.in ${identity} @ONLY)

set(QUILLORY_INSTALLER ${QUILLORY_PACKAGE_DIR}/quillory-${PROJECT_VERSION}-setup.exe CACHE INTERNAL
  "The Windows installer")
set(make_installer ${CMAKE_CURRENT_SOURCE_DIR}/windows/make-installer)
add_custom_command(OUTPUT ${QUILLORY_INSTALLER}
  COMMAND ${CMAKE_COMMAND} -E env
    QUILLORY_SIGN_CERT=${QUILLORY_SIGN_CERT} QUILLORY_SIGN_KEY=${QUILLORY_SIGN_KEY}
    QUILLORY_SIGN_TIMESTAMP_URL=${QUILLORY_SIGN_TIMESTAMP_URL}
    QUILLORY_SIGN_NAME=${QUILLORY_PRODUCT_NAME} QUILLORY_SIGN_URL=https://${QUILLORY_SERVICE_WWW_HOST}/
    ${make_installer} ${identity} $<TARGET_FILE:quillory> ${QUILLORY_INSTALLER}
  DEPENDS quillory ${make_installer} ${CMAKE_CURRENT_SOURCE_DIR}/windows/quillory.nsi
    ${CMAKE_CURRENT_SOURCE_DIR}/windows/sign-file ${identity} ${QUILLORY_ICON_FILE}
  COMMENT "NSIS installer ${QUILLORY_INSTALLER}"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${QUILLORY_INSTALLER})

if(QUILLORY_BUILD_TESTS)
  # Its own Wine prefix, made afresh by the test: the installed program opens its window on
  # the test's display, so the prefix's Wine server must run there.
  add_test(NAME installer_wine
    COMMAND ${PROJECT_SOURCE_DIR}/tests/harness/with-xvfb /usr/bin/python3
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/installer_wine_test.py ${QUILLORY_INSTALLER} $<TARGET_FILE:quillory>
      ${PROJECT_SOURCE_DIR}/tests/windows/wine-env.sh ${CMAKE_BINARY_DIR}/wine-installer ${QUILLORY_ICON_FILE}
      ${QUILLORY_PRODUCT_NAME} ${PROJECT_VERSION} ${QUILLORY_PUBLISHER} ${QUILLORY_IDENTIFIER})
  set_tests_properties(installer_wine PROPERTIES LABELS "package;wine" TIMEOUT 480)
  add_test(NAME installer_signing
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/signing_test.py ${make_installer} ${identity}
      $<TARGET_FILE:quillory>)
  set_tests_properties(installer_signing PROPERTIES LABELS "package" TIMEOUT 300)
endif()
