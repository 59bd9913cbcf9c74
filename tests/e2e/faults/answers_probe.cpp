// Tells on standard error each answer the client gives the engine about a navigation or a bridge
// request, as it gives it: the fatal error that follows ends the process before anything the
// answer lets through could be seen from outside.
#include <webkit2/webkit2.h>

#include <cstdio>

extern "C" {

void __real_webkit_policy_decision_use(WebKitPolicyDecision* decision);
void __real_webkit_policy_decision_ignore(WebKitPolicyDecision* decision);
void __real_webkit_uri_scheme_response_set_status(WebKitURISchemeResponse* response, guint status,
                                                  const gchar* reason);

static void tell(const char* what, unsigned status) {
  std::fprintf(stderr, "answers-probe: %s %u\n", what, status);
  std::fflush(stderr);
}

void __wrap_webkit_policy_decision_use(WebKitPolicyDecision* decision) {
  tell("navigation", 1);
  __real_webkit_policy_decision_use(decision);
}

void __wrap_webkit_policy_decision_ignore(WebKitPolicyDecision* decision) {
  tell("navigation", 0);
  __real_webkit_policy_decision_ignore(decision);
}

void __wrap_webkit_uri_scheme_response_set_status(WebKitURISchemeResponse* response, guint status,
                                                  const gchar* reason) {
  tell("bridge", status);
  __real_webkit_uri_scheme_response_set_status(response, status, reason);
}
}
