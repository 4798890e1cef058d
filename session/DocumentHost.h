// What the document needs of the application shell: the status bar and the views.
#pragma once

#include "session/CheckReport.h"

#include <string>

namespace quillon {

class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    // Shows a check's report in pane 0 of the status bar.
    virtual void SetStatusText(const std::string& text) = 0;
    // Empties the text of every CSendView of the document.
    virtual void ClearSendViews() = 0;
    // Asks the frame of the first CSendView to close once the current handler has returned;
    // does nothing when there is no such view.
    virtual void PostCloseRequest() = 0;
    // A check has ended, whichever way: through its end, a time-out, a host that does not
    // resolve or a check that could not start. Comes after the check's last status text.
    virtual void OnCheckEnded(const CheckReport& /*report*/) {}
};

} // namespace quillon
