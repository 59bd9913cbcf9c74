// One running application as the core holds it. Only the core's own sources include this:
// a backend sees the state through the Backend base (shell/backend/backend_base.hpp).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "shell/app.hpp"
#include "shell/backend/backend_base.hpp"
#include "shell/bridge.hpp"
#include "shell/error.hpp"

namespace shell::detail {

struct AppState {
  AppState(AppContext ctx, SetupHook setup_hook, const BridgeKey& key)
      : context(std::move(ctx)), hook(setup_hook), bridge_key(key), bridge(key, context.authority) {}

  AppContext context;
  SetupHook hook;
  const BridgeKey& bridge_key;
  PageBridge bridge;  // answers every page's calls from the context's permission authority
  std::unique_ptr<Backend> backend;
  std::size_t open_windows = 0;
  // The first fatal error raised inside an event; raised again once the loop has stopped.
  std::optional<FatalError> pending_fatal;
  App* app = nullptr;  // the object the set-up hook is lent

  // The windows marked for automatic creation, then the set-up hook (Backend::ready).
  void on_ready();
};

}  // namespace shell::detail
