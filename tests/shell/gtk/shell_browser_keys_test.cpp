// Which key presses are the browser's keys: the modifiers must be exactly those of the key,
// so that the page keeps every other combination.
#include <gtest/gtest.h>

#include "browser_keys.hpp"

namespace {

using shell::gtk::BrowserKey;

TEST(BrowserKeys, EachKeyWithExactlyItsModifiers) {
  constexpr auto kCtrl = GDK_CONTROL_MASK;
  constexpr auto kShift = GDK_SHIFT_MASK;
  constexpr auto kAlt = GDK_MOD1_MASK;
  const struct {
    guint keyval;
    guint latin;
    unsigned state;
    BrowserKey key;
  } cases[] = {
      {GDK_KEY_F5, GDK_KEY_F5, 0, BrowserKey::kReload},
      {GDK_KEY_r, GDK_KEY_r, kCtrl, BrowserKey::kReload},
      {GDK_KEY_R, GDK_KEY_r, kCtrl | kShift, BrowserKey::kReloadBypassingCache},
      {GDK_KEY_F5, GDK_KEY_F5, kShift, BrowserKey::kReloadBypassingCache},
      {GDK_KEY_F5, GDK_KEY_F5, kCtrl, BrowserKey::kReloadBypassingCache},
      {GDK_KEY_F5, GDK_KEY_F5, kAlt, BrowserKey::kNone},
      {GDK_KEY_r, GDK_KEY_r, 0, BrowserKey::kNone},
      {GDK_KEY_r, GDK_KEY_r, kCtrl | kAlt, BrowserKey::kNone},
      {GDK_KEY_r, GDK_KEY_r, kCtrl | GDK_SUPER_MASK, BrowserKey::kNone},
      {GDK_KEY_Cyrillic_ka, GDK_KEY_r, kCtrl, BrowserKey::kReload},  // the R key under a Russian layout
      {GDK_KEY_f, GDK_KEY_f, kCtrl, BrowserKey::kFind},
      {GDK_KEY_F, GDK_KEY_f, kCtrl | kShift, BrowserKey::kNone},
      {GDK_KEY_F3, GDK_KEY_F3, 0, BrowserKey::kFindNext},
      {GDK_KEY_F3, GDK_KEY_F3, kShift, BrowserKey::kFindPrevious},
      {GDK_KEY_g, GDK_KEY_g, kCtrl, BrowserKey::kFindNext},
      {GDK_KEY_G, GDK_KEY_g, kCtrl | kShift, BrowserKey::kFindPrevious},
      {GDK_KEY_p, GDK_KEY_p, kCtrl, BrowserKey::kPrint},
      {GDK_KEY_P, GDK_KEY_p, kCtrl | kShift, BrowserKey::kNone},
      {GDK_KEY_Left, GDK_KEY_Left, kAlt, BrowserKey::kBack},
      {GDK_KEY_Right, GDK_KEY_Right, kAlt, BrowserKey::kForward},
      {GDK_KEY_Left, GDK_KEY_Left, 0, BrowserKey::kNone},
      {GDK_KEY_Left, GDK_KEY_Left, kAlt | kShift, BrowserKey::kNone},
      {GDK_KEY_Back, GDK_KEY_Back, 0, BrowserKey::kBack},
      {GDK_KEY_Forward, GDK_KEY_Forward, 0, BrowserKey::kForward},
      {GDK_KEY_plus, GDK_KEY_plus, kCtrl, BrowserKey::kNone},  // zoom stays off
      {GDK_KEY_minus, GDK_KEY_minus, kCtrl, BrowserKey::kNone},
      {GDK_KEY_I, GDK_KEY_i, kCtrl | kShift, BrowserKey::kNone},  // no inspector
      {GDK_KEY_F12, GDK_KEY_F12, 0, BrowserKey::kNone},
  };
  for (const auto& c : cases) {
    // Lock keys and pointer buttons in the state change nothing.
    for (const unsigned extra : {0u, unsigned{GDK_LOCK_MASK | GDK_MOD2_MASK | GDK_BUTTON1_MASK}}) {
      EXPECT_EQ(shell::gtk::browser_key(c.keyval, c.latin, static_cast<GdkModifierType>(c.state | extra)),
                c.key)
          << gdk_keyval_name(c.keyval) << " with state " << (c.state | extra);
    }
  }
}

}  // namespace
