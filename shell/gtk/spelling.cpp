// Spell checking of editable fields, in the languages the user's locale names (the Windows
// runtime checks spelling by default). A language without an installed dictionary is
// skipped by the engine; with no language named the engine's own default applies.
#include "spelling.hpp"

#include <vector>

#include "casts.hpp"
#include "dispatched.hpp"
#include "shell/backend/spelling_languages.hpp"

namespace shell::gtk {

namespace {

void enable_spell_checking(WebKitWebContext* context) {
  const auto languages = locale_languages([](const char* name) -> std::optional<std::string> {
    const char* value = g_getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  if (languages.empty()) return;
  std::vector<const gchar*> list;
  list.reserve(languages.size() + 1);
  for (const auto& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

gboolean on_spelling_idle(gpointer context) {
  enable_spell_checking(static_cast<WebKitWebContext*>(context));
  return G_SOURCE_REMOVE;
}

}  // namespace

void enable_spell_checking_soon(WebKitWebContext* context) {
  static constexpr const char* kScheduledKey = "quillory-spelling";
  if (g_object_get_data(cast<GObject>(context), kScheduledKey) != nullptr) return;
  g_object_set_data(cast<GObject>(context), kScheduledKey, GINT_TO_POINTER(1));
  // The source holds a reference to the context until it has run (or been dropped).
  g_idle_add_full(G_PRIORITY_LOW, dispatched<&on_spelling_idle, G_SOURCE_REMOVE>(), g_object_ref(context),
                  &g_object_unref);
}

}  // namespace shell::gtk
