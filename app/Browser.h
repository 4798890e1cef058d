// The system browser, opened on an address (the provider's sign-in page) through the desktop.
// One replaceable function, so that tests drive a scripted browser instead.
#pragma once

#include <functional>
#include <string>

namespace quillon {

using BrowserFunction = std::function<bool(const std::string& url)>;

// Opens the address in the user's browser; false when the desktop could not.
bool OpenInBrowser(const std::string& url);

// Replaces the function that opens the browser; an empty function restores the real one.
void SetBrowserFunction(BrowserFunction function);

} // namespace quillon
