#include "windows_rules/runtime_missing_text.hpp"

namespace shell::windows_rules {

std::string runtime_missing_content() {
  std::string content =
      "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from <A href=\"";
  content += kRuntimeDownloadPage;
  content += "\">";
  content += kRuntimeDownloadPage;
  content +=
      "</A>\n\nYou may have it installed on another user account, but it is not available for this one.\n";
  return content;
}

}  // namespace shell::windows_rules
