// While the window is out of sight (minimised, or hidden) its web view is asked to use little
// memory; once it is back, its usual amount. The runtime is never suspended: the page's
// scripts and connections go on, so new messages arrive and their notifications show.
#include "win32/backend.hpp"
#include "win32/support/system_error_text.hpp"

namespace shell::win32 {

void on_sight_changed(WindowRecord& record, bool out_of_sight) {
  if (record.out_of_sight == out_of_sight) return;
  record.out_of_sight = out_of_sight;
  if (!record.web_view) return;  // a web view still to come is made with the usual amount
  const HRESULT hr = record.web_view->set_memory_usage_low(out_of_sight);
  // A runtime without the memory level keeps what it uses: nothing to say.
  if (FAILED(hr) && hr != E_NOINTERFACE)
    report("window '" + record.label + "': the web view's memory level was not changed: " + hresult_text(hr));
}

}  // namespace shell::win32
