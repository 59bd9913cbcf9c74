# Deployment settings: a deployer rebuilds for their own service by changing these cache
# variables; nothing in the code names the service. Values are checked here so that a bad
# one stops the configure step instead of producing a client that can never match a host.

set(QUILLORY_SERVICE_DOMAIN "quillory.app" CACHE STRING
  "The service's registered domain (lower-case ASCII, xn-- labels, no trailing dot)")
set(QUILLORY_IDENTIFIER "app.quillory.desktop" CACHE STRING
  "Reverse-domain application identifier; names the per-user web-view data folder")
set(QUILLORY_AUTHOR "Quillory Labs" CACHE STRING "The author's name (package metadata)")
set(QUILLORY_PUBLISHER "Quillory Labs" CACHE STRING "The publisher's name (version block, installers)")
set(QUILLORY_COPYRIGHT_YEAR "2026" CACHE STRING "Year in the legal notice")

include(${CMAKE_CURRENT_LIST_DIR}/QuilloryDeploymentChecks.cmake)

set(QUILLORY_PRODUCT_NAME "Quillory")
# The legal notice of the version block and the installers.
set(QUILLORY_LEGAL_NOTICE "Copyright © ${QUILLORY_COPYRIGHT_YEAR} ${QUILLORY_PUBLISHER}")

configure_file(${CMAKE_SOURCE_DIR}/cmake/deployment.hpp.in
  ${CMAKE_BINARY_DIR}/generated/quillory/deployment.hpp @ONLY)
add_library(quillory_deployment INTERFACE)
target_include_directories(quillory_deployment INTERFACE ${CMAKE_BINARY_DIR}/generated)

message(STATUS "Quillory service: https://${QUILLORY_SERVICE_WWW_HOST}/login (apex ${QUILLORY_SERVICE_APEX_HOST}), "
  "identifier ${QUILLORY_IDENTIFIER}")
