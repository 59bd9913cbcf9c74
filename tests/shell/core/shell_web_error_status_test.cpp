// The Windows runtime's failure statuses as the core's failure kinds: every documented value,
// by its number, and which of them a later attempt may mend.
#include <gtest/gtest.h>

#include <cstdint>

#include "shell/backend/web_error_status.hpp"

namespace {

using shell::LoadFailure;

TEST(WebErrorStatus, EveryDocumentedValueHasItsKindAndOnlyTheNetworksAreRetried) {
  const struct {
    std::uint32_t value;
    const char* name;
    LoadFailure kind;
    bool retried;
  } cases[] = {
      {0, "UNKNOWN", LoadFailure::kOther, false},
      {1, "CERTIFICATE_COMMON_NAME_IS_INCORRECT", LoadFailure::kCertificate, false},
      {2, "CERTIFICATE_EXPIRED", LoadFailure::kCertificate, false},
      {3, "CLIENT_CERTIFICATE_CONTAINS_ERRORS", LoadFailure::kCertificate, false},
      {4, "CERTIFICATE_REVOKED", LoadFailure::kCertificate, false},
      {5, "CERTIFICATE_IS_INVALID", LoadFailure::kCertificate, false},
      {6, "SERVER_UNREACHABLE", LoadFailure::kUnreachable, true},
      {7, "TIMEOUT", LoadFailure::kTimedOut, true},
      {8, "ERROR_HTTP_INVALID_SERVER_RESPONSE", LoadFailure::kOther, false},
      {9, "CONNECTION_ABORTED", LoadFailure::kConnectionReset, true},
      {10, "CONNECTION_RESET", LoadFailure::kConnectionReset, true},
      {11, "DISCONNECTED", LoadFailure::kOffline, true},
      {12, "CANNOT_CONNECT", LoadFailure::kConnectionRefused, true},
      {13, "HOST_NAME_NOT_RESOLVED", LoadFailure::kNameNotResolved, true},
      {14, "OPERATION_CANCELED", LoadFailure::kCancelled, false},
      {15, "REDIRECT_FAILED", LoadFailure::kOther, false},
      {16, "UNEXPECTED_ERROR", LoadFailure::kOther, false},
      {17, "VALID_AUTHENTICATION_CREDENTIALS_REQUIRED", LoadFailure::kAuthentication, false},
      {18, "VALID_PROXY_AUTHENTICATION_REQUIRED", LoadFailure::kAuthentication, false},
      // Past the documented values: a newer runtime's status is not guessed at.
      {19, "(undocumented)", LoadFailure::kOther, false},
      {0xFFFFFFFFU, "(undocumented)", LoadFailure::kOther, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell::load_failure_of(c.value), c.kind);
    EXPECT_EQ(shell::is_network_failure(shell::load_failure_of(c.value)), c.retried);
  }
}

}  // namespace
