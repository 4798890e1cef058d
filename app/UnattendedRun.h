// What a run tells a script: the lines on standard error and, with --check-now, the exit status
// from how its one check ended. Fed with the status texts and the check reports the document
// gives the main frame; it knows nothing of the window itself.
#pragma once

#include "session/CheckReport.h"

#include <functional>
#include <optional>
#include <string>

namespace quillon {

class QLCommandLineInfo;
struct SettingsRecord;

class UnattendedRun {
public:
    // Takes one line without the program's name and line end; the default writes to stderr.
    using LineWriter = std::function<void(const std::string& line)>;

    // `windowless`: hidden, or on a platform nobody can see. Only such a run writes the failed
    // checks (a window shows them on its status line).
    UnattendedRun(const QLCommandLineInfo& info, bool windowless, LineWriter write = {});

    // Once the settings are final: a windowless run that will never check says why, in one line.
    void OnStarted(const SettingsRecord& settings);
    void OnStatusText(const std::string& text);
    // True when the run ends now (its one check has ended).
    bool OnCheckEnded(const CheckReport& report);
    // The program closes; a --check-now run whose check had not ended yet did not succeed.
    void OnClosing();

    bool checkNow() const { return m_checkNow; }
    // The program's exit status when the run decides it (--check-now), else empty.
    std::optional<int> exitStatus() const { return m_exitStatus; }

private:
    void Write(const std::string& line) const;

    const bool m_checkNow;
    const bool m_verbose;
    const bool m_windowless;
    LineWriter m_write;
    std::optional<int> m_exitStatus;
};

// One line for a check that failed: the status text and, in brackets, the cause. Control
// characters and malformed UTF-8 (from a server's reply, say) become "?", so the line stays one
// line and cannot steer the terminal.
std::string FailureLine(const CheckReport& report);

} // namespace quillon
