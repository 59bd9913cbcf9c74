// Spell checking of editable fields in the user's languages.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

// spelling.cpp: editable fields are spell-checked in the user's languages, from when the
// loop is next idle (loading the dictionaries need not hold up the first page). Once per
// context: a later call for the same context does nothing.
void enable_spell_checking_soon(WebKitWebContext* context);

}  // namespace shell::gtk
