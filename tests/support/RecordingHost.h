// A shell for the document that remembers what it was asked to do.
#pragma once

#include "session/DocumentHost.h"

#include <string>
#include <vector>

namespace quillon::test {

class RecordingHost final : public DocumentHost {
public:
    void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void ClearSendViews() override { ++viewClears; }
    void PostCloseRequest() override { ++closeRequests; }
    void OnCheckEnded(const CheckReport& report) override { reports.push_back(report); }

    std::string LastStatus() const { return statusTexts.empty() ? "" : statusTexts.back(); }

    std::vector<std::string> statusTexts;
    int viewClears = 0;
    int closeRequests = 0;
    std::vector<CheckReport> reports;
};

} // namespace quillon::test
