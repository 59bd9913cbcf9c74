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

# The release's facts for the winget manifest (packaging/windows/winget-manifest), written as
# JSON strings: a deployment value may hold quotes or backslashes.
function(quillory_json_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
quillory_json_string(JSON_product "${QUILLORY_PRODUCT_NAME}")
quillory_json_string(JSON_version "${QUILLORY_VERSION}")
quillory_json_string(JSON_publisher "${QUILLORY_PUBLISHER}")
quillory_json_string(JSON_author "${QUILLORY_AUTHOR}")
quillory_json_string(JSON_legal_notice "${QUILLORY_LEGAL_NOTICE}")
quillory_json_string(JSON_summary "Desktop client of the ${QUILLORY_PRODUCT_NAME} service")
quillory_json_string(JSON_homepage "https://${QUILLORY_SERVICE_WWW_HOST}/")
quillory_json_string(JSON_license "${QUILLORY_LICENSE}")
quillory_json_string(JSON_release_date "${QUILLORY_RELEASE_DATE}")
quillory_json_string(JSON_uninstall_key "${QUILLORY_IDENTIFIER}")
quillory_json_string(JSON_winget_identifier "${QUILLORY_WINGET_ID}")
quillory_json_string(JSON_installer_url "${QUILLORY_INSTALLER_URL_VALUE}")
quillory_json_string(JSON_release_notes_url "${QUILLORY_RELEASE_NOTES_URL_VALUE}")
set(QUILLORY_RELEASE_FACTS ${CMAKE_BINARY_DIR}/generated/packaging/release.json CACHE INTERNAL
  "What the winget manifest says about this build")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/release.json.in ${QUILLORY_RELEASE_FACTS} @ONLY)

set(installer_name quillory-${PROJECT_VERSION}-setup.exe)
set(QUILLORY_INSTALLER ${QUILLORY_PACKAGE_DIR}/${installer_name} CACHE INTERNAL
  "The Windows installer")
# The uninstaller as the installer writes it, kept for the reproducibility and upgrade checks.
set(QUILLORY_UNINSTALLER ${CMAKE_BINARY_DIR}/packaging/uninstall.exe CACHE INTERNAL
  "The uninstaller inside the Windows installer")
set(make_installer ${CMAKE_CURRENT_SOURCE_DIR}/windows/make-installer)
add_custom_command(OUTPUT ${QUILLORY_INSTALLER} ${QUILLORY_UNINSTALLER}
  COMMAND ${CMAKE_COMMAND} -E env
    QUILLORY_SIGN_CERT=${QUILLORY_SIGN_CERT} QUILLORY_SIGN_KEY=${QUILLORY_SIGN_KEY}
    QUILLORY_SIGN_TIMESTAMP_URL=${QUILLORY_SIGN_TIMESTAMP_URL}
    QUILLORY_SIGN_NAME=${QUILLORY_PRODUCT_NAME} QUILLORY_SIGN_URL=https://${QUILLORY_SERVICE_WWW_HOST}/
    ${make_installer} ${identity} $<TARGET_FILE:quillory> ${QUILLORY_INSTALLER} ${QUILLORY_UNINSTALLER}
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
  add_test(NAME winget_manifest
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/release_test.py manifest ${QUILLORY_RELEASE_FACTS}
      ${QUILLORY_INSTALLER} ${CMAKE_CURRENT_SOURCE_DIR}/windows/quillory.nsi)
  set_tests_properties(winget_manifest PROPERTIES LABELS "package" TIMEOUT 120)

  # A second build of the program and the installer from a copy of the sources elsewhere,
  # compared byte for byte with this build's.
  add_test(NAME installer_reproducible
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/reproducible_test.py --preset windows
      --source ${PROJECT_SOURCE_DIR} --build ${CMAKE_BINARY_DIR} --targets quillory installer
      --artefacts bin/quillory.exe @packages/${installer_name} packaging/uninstall.exe)
  set_tests_properties(installer_reproducible PROPERTIES LABELS "package;reproducible" TIMEOUT 3000)

  if(QUILLORY_PREVIOUS_VERSION)
    # The older version the upgrade test installs first, built from these sources.
    add_test(NAME installer_previous_version
      COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/build_previous.py --preset windows
        --source ${PROJECT_SOURCE_DIR} --build ${CMAKE_BINARY_DIR} --out ${QUILLORY_PREVIOUS_BUILD}
        --version ${QUILLORY_PREVIOUS_VERSION} --targets quillory installer)
    set_tests_properties(installer_previous_version PROPERTIES LABELS "package" TIMEOUT 3000
      FIXTURES_SETUP installer_previous)
    add_test(NAME installer_upgrade_wine
      COMMAND ${PROJECT_SOURCE_DIR}/tests/harness/with-xvfb /usr/bin/python3
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/upgrade_wine_test.py
        ${QUILLORY_PREVIOUS_BUILD}/packages/quillory-${QUILLORY_PREVIOUS_VERSION}-setup.exe ${QUILLORY_PREVIOUS_VERSION}
        ${QUILLORY_INSTALLER} $<TARGET_FILE:quillory> ${QUILLORY_UNINSTALLER}
        ${PROJECT_SOURCE_DIR}/tests/windows/wine-env.sh ${CMAKE_BINARY_DIR}/wine-upgrade
        ${QUILLORY_PRODUCT_NAME} ${PROJECT_VERSION} ${QUILLORY_IDENTIFIER}
        ${CMAKE_CURRENT_SOURCE_DIR}/windows/quillory.nsi)
    set_tests_properties(installer_upgrade_wine PROPERTIES LABELS "package;wine" TIMEOUT 900
      FIXTURES_REQUIRED installer_previous)
  endif()
endif()
