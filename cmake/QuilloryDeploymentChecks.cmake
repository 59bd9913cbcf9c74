# Checks of the deployment settings. Included by QuilloryDeployment.cmake at configure
# time, and run on its own in script mode by the settings test:
#   cmake -DQUILLORY_SERVICE_DOMAIN=… -DQUILLORY_IDENTIFIER=… -DQUILLORY_AUTHOR=… \
#         -DQUILLORY_PUBLISHER=… -DQUILLORY_COPYRIGHT_YEAR=… -P cmake/QuilloryDeploymentChecks.cmake

# A host name in the form the URL parser serialises a domain: lower-case ASCII letters,
# digits and hyphens in labels of 1..63 characters, no hyphen at a label's ends (except
# the "xn--" form), at least two labels, no empty label, no trailing dot, 253 at most.
function(quillory_check_host what value)
  string(LENGTH "${value}" len)
  if(len EQUAL 0 OR len GREATER 253)
    message(FATAL_ERROR "${what} \"${value}\": a host name must have 1 to 253 characters")
  endif()
  if(value MATCHES "\\.$")
    message(FATAL_ERROR "${what} \"${value}\": a host name must not end with a dot")
  endif()
  if(NOT value MATCHES "^[a-z0-9.-]+$")
    message(FATAL_ERROR "${what} \"${value}\": a host name may hold only lower-case ASCII letters, "
      "digits, hyphens and dots (write non-ASCII labels in their xn-- form)")
  endif()
  string(REPLACE "." ";" labels "${value}")
  list(LENGTH labels count)
  if(count LESS 2)
    message(FATAL_ERROR "${what} \"${value}\": a registered domain has at least two labels")
  endif()
  foreach(label IN LISTS labels)
    string(LENGTH "${label}" llen)
    if(llen EQUAL 0 OR llen GREATER 63)
      message(FATAL_ERROR "${what} \"${value}\": every label must have 1 to 63 characters")
    endif()
    if(label MATCHES "^-" OR label MATCHES "-$")
      message(FATAL_ERROR "${what} \"${value}\": label \"${label}\" begins or ends with a hyphen")
    endif()
    if(label MATCHES "^..--" AND NOT label MATCHES "^xn--")
      message(FATAL_ERROR "${what} \"${value}\": label \"${label}\" has hyphens in the 3rd and 4th places "
        "but is not an xn-- label")
    endif()
    if(label MATCHES "^xn--" AND NOT label MATCHES "^xn--[a-z0-9-]*[a-z0-9]$")
      message(FATAL_ERROR "${what} \"${value}\": \"${label}\" is not a valid xn-- label")
    endif()
  endforeach()
  if(value MATCHES "^[0-9.]+$" OR value MATCHES "\\.[0-9]+$")
    message(FATAL_ERROR "${what} \"${value}\": the last label must not be numeric (it would parse as an IPv4 address)")
  endif()
endfunction()

# A display text that is safe to put into resource scripts, desktop entries and C++ strings.
function(quillory_check_text what value)
  if(value STREQUAL "")
    message(FATAL_ERROR "${what} must not be empty")
  endif()
  if(value MATCHES "[\"\\\\<>&]")
    message(FATAL_ERROR "${what} \"${value}\": quotes, backslashes, '<', '>' and '&' are not allowed")
  endif()
  string(LENGTH "${value}" len)
  if(len GREATER 100)
    message(FATAL_ERROR "${what}: at most 100 characters")
  endif()
endfunction()

quillory_check_host(QUILLORY_SERVICE_DOMAIN "${QUILLORY_SERVICE_DOMAIN}")
if(QUILLORY_SERVICE_DOMAIN MATCHES "^www\\.")
  message(FATAL_ERROR "QUILLORY_SERVICE_DOMAIN \"${QUILLORY_SERVICE_DOMAIN}\": give the registered domain "
    "without its www label; the web host is derived from it")
endif()
set(QUILLORY_SERVICE_WWW_HOST "www.${QUILLORY_SERVICE_DOMAIN}")
set(QUILLORY_SERVICE_APEX_HOST "${QUILLORY_SERVICE_DOMAIN}")
quillory_check_host("the web host" "${QUILLORY_SERVICE_WWW_HOST}")

if(NOT QUILLORY_IDENTIFIER MATCHES "^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$")
  message(FATAL_ERROR "QUILLORY_IDENTIFIER \"${QUILLORY_IDENTIFIER}\": a reverse-domain identifier of at least "
    "two dot-separated labels of lower-case ASCII letters, digits and inner hyphens")
endif()
quillory_check_text(QUILLORY_AUTHOR "${QUILLORY_AUTHOR}")
quillory_check_text(QUILLORY_PUBLISHER "${QUILLORY_PUBLISHER}")
if(NOT QUILLORY_COPYRIGHT_YEAR MATCHES "^[0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "QUILLORY_COPYRIGHT_YEAR \"${QUILLORY_COPYRIGHT_YEAR}\": four digits")
endif()
