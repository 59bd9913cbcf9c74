// The Windows runtime's reason for a failed navigation (COREWEBVIEW2_WEB_ERROR_STATUS, a
// 32-bit number), as the core's failure kinds, so that FailedLoadRetry decides on Windows as it
// does on Linux. Portable: the values are the runtime's documented numbers.
#pragma once

#include <cstdint>

#include "shell/backend/failed_load_retry.hpp"

namespace shell {

// Every value the runtime documents, by its number.
enum class WebErrorStatus : std::uint32_t {
  kUnknown = 0,
  kCertificateCommonNameIsIncorrect = 1,
  kCertificateExpired = 2,
  kClientCertificateContainsErrors = 3,
  kCertificateRevoked = 4,
  kCertificateIsInvalid = 5,
  kServerUnreachable = 6,
  kTimeout = 7,
  kErrorHttpInvalidServerResponse = 8,
  kConnectionAborted = 9,
  kConnectionReset = 10,
  kDisconnected = 11,
  kCannotConnect = 12,
  kHostNameNotResolved = 13,
  kOperationCanceled = 14,
  kRedirectFailed = 15,
  kUnexpectedError = 16,
  kValidAuthenticationCredentialsRequired = 17,
  kValidProxyAuthenticationRequired = 18,
};

// The failure kind of a status; a number the runtime does not document is kOther (never
// retried). OPERATION_CANCELED covers a navigation the navigation policy cancelled, one the user
// replaced and window.stop(): none of them is the network's.
LoadFailure load_failure_of(std::uint32_t web_error_status) noexcept;

}  // namespace shell
