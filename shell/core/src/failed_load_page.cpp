#include "shell/backend/failed_load_page.hpp"

namespace shell {

std::string html_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string failed_load_page(std::string_view address, LoadFailure kind, FailedLoadPage page) {
  const std::string next = page == FailedLoadPage::kRetrying
                               ? "Trying again…"
                               : "The form you sent was not sent again. Try again to load the page.";
  return "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"color-scheme\" content=\"light "
         "dark\">"
         "<title>Can't reach Quillory</title><style>"
         ":root{color-scheme:light dark;--bg:#f6f5f2;--fg:#1d1c1a;--muted:#5f5c57;--accent:#2f5fd0}"
         "@media (prefers-color-scheme: "
         "dark){:root{--bg:#1c1b1a;--fg:#ecebe8;--muted:#a7a39c;--accent:#8fb0ff}}"
         "html,body{height:100%;margin:0}body{display:flex;align-items:center;justify-content:center;"
         "background:var(--bg);color:var(--fg);font:16px/1.5 system-ui,sans-serif}"
         "main{max-width:28em;padding:2em;text-align:center}h1{font-size:1.4em;font-weight:600;margin:0 0 "
         ".6em}"
         "p{margin:.4em 0;color:var(--muted)}a{display:inline-block;margin-top:1.2em;padding:.5em 1.4em;"
         "border-radius:.4em;background:var(--accent);color:var(--bg);text-decoration:none;font-weight:600}"
         "</style></head><body><main><h1>Can't reach Quillory</h1><p id=\"what\">" +
         html_escaped(failure_words(kind)) + "</p><p id=\"next\">" + html_escaped(next) +
         "</p><a id=\"retry\" href=\"" + html_escaped(address) + "\">Try again</a></main></body></html>";
}

}  // namespace shell
