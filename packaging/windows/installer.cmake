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
set(QUILLORY_INSTALLER_IDENTITY ${CMAKE_BINARY_DIR}/generated/packaging/quillory.nsh)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/quillory.nsh.in ${QUILLORY_INSTALLER_IDENTITY} @ONLY)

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

set(QUILLORY_INSTALLER_NAME quillory-${PROJECT_VERSION}-setup.exe)
set(QUILLORY_INSTALLER ${QUILLORY_PACKAGE_DIR}/${QUILLORY_INSTALLER_NAME} CACHE INTERNAL
  "The Windows installer")
# The uninstaller as the installer writes it, kept for the reproducibility and upgrade checks.
set(QUILLORY_UNINSTALLER ${CMAKE_BINARY_DIR}/packaging/uninstall.exe CACHE INTERNAL
  "The uninstaller inside the Windows installer")
set(QUILLORY_MAKE_INSTALLER ${CMAKE_CURRENT_SOURCE_DIR}/windows/make-installer)
add_custom_command(OUTPUT ${QUILLORY_INSTALLER} ${QUILLORY_UNINSTALLER}
  COMMAND ${CMAKE_COMMAND} -E env
    QUILLORY_SIGN_CERT=${QUILLORY_SIGN_CERT} QUILLORY_SIGN_KEY=${QUILLORY_SIGN_KEY}
    QUILLORY_SIGN_TIMESTAMP_URL=${QUILLORY_SIGN_TIMESTAMP_URL}
    QUILLORY_SIGN_NAME=${QUILLORY_PRODUCT_NAME} QUILLORY_SIGN_URL=https://${QUILLORY_SERVICE_WWW_HOST}/
    ${QUILLORY_MAKE_INSTALLER} ${QUILLORY_INSTALLER_IDENTITY} $<TARGET_FILE:quillory>
    ${QUILLORY_INSTALLER} ${QUILLORY_UNINSTALLER}
  DEPENDS quillory ${QUILLORY_MAKE_INSTALLER} ${CMAKE_CURRENT_SOURCE_DIR}/windows/quillory.nsi
    ${CMAKE_CURRENT_SOURCE_DIR}/windows/sign-file ${QUILLORY_INSTALLER_IDENTITY} ${QUILLORY_ICON_FILE}
  COMMENT "NSIS installer ${QUILLORY_INSTALLER}"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${QUILLORY_INSTALLER})
