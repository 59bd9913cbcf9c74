// GLib's instance casts and the toolkit's plain callbacks, for every file of the Linux backend.
#pragma once

#include <glib-object.h>

namespace shell::gtk {

// GLib's instance casts are C casts; these keep the conversions in one place.
template <class To, class From>
To* cast(From* object) noexcept {
  return reinterpret_cast<To*>(object);
}

// For a callback that calls nothing of the application (toolkit bookkeeping alone); any
// other goes through dispatched (dispatched.hpp) first.
template <class F>
GCallback callback(F* function) noexcept {
  return reinterpret_cast<GCallback>(function);
}

}  // namespace shell::gtk
