#include "shell/backend/web_error_status.hpp"

namespace shell {

LoadFailure load_failure_of(std::uint32_t web_error_status) noexcept {
  switch (static_cast<WebErrorStatus>(web_error_status)) {
    case WebErrorStatus::kServerUnreachable:
      return LoadFailure::kUnreachable;
    case WebErrorStatus::kTimeout:
      return LoadFailure::kTimedOut;
    case WebErrorStatus::kConnectionAborted:
    case WebErrorStatus::kConnectionReset:
      return LoadFailure::kConnectionReset;
    case WebErrorStatus::kDisconnected:
      return LoadFailure::kOffline;
    case WebErrorStatus::kCannotConnect:
      return LoadFailure::kConnectionRefused;
    case WebErrorStatus::kHostNameNotResolved:
      return LoadFailure::kNameNotResolved;
    case WebErrorStatus::kCertificateCommonNameIsIncorrect:
    case WebErrorStatus::kCertificateExpired:
    case WebErrorStatus::kClientCertificateContainsErrors:
    case WebErrorStatus::kCertificateRevoked:
    case WebErrorStatus::kCertificateIsInvalid:
      return LoadFailure::kCertificate;
    case WebErrorStatus::kOperationCanceled:
      return LoadFailure::kCancelled;
    case WebErrorStatus::kValidAuthenticationCredentialsRequired:
    case WebErrorStatus::kValidProxyAuthenticationRequired:
      return LoadFailure::kAuthentication;
    // The service answered, or something else went wrong: not a later attempt's to mend.
    case WebErrorStatus::kErrorHttpInvalidServerResponse:
    case WebErrorStatus::kRedirectFailed:
    case WebErrorStatus::kUnexpectedError:
    case WebErrorStatus::kUnknown:
      break;
  }
  return LoadFailure::kOther;
}

}  // namespace shell
