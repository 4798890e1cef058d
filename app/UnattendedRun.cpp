#include "app/UnattendedRun.h"

#include "app/ExitStatus.h"
#include "resources/Version.h"
#include "session/PrintableText.h"
#include "session/QLCommandLineInfo.h"
#include "settings/SettingsRecord.h"

#include <cstdio>

namespace quillon {

namespace {

void WriteToStandardError(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, line.c_str());
}

// Why the schedule will never start a check, or empty when it may.
std::string WhyNoCheckRuns(const SettingsRecord& settings) {
    if (GetText(settings.host).empty()) {
        return "no host is set, so no check runs (give host:NAME)";
    }
    if (GetText(settings.userName).empty()) {
        return "no user name is set, so no check runs (give login:NAME)";
    }
    if (settings.autoCheckEnabled == 0) {
        return "automatic checking is off, so no check runs (--check-now checks once)";
    }
    return std::string();
}

} // namespace

std::string FailureLine(const CheckReport& report) {
    if (report.status.empty() || report.cause.empty()) {
        return PrintableText(report.status + report.cause);
    }
    return PrintableText(report.status + " (" + report.cause + ")");
}

UnattendedRun::UnattendedRun(const QLCommandLineInfo& info, bool windowless, LineWriter write)
    : m_checkNow(info.optCheckNow), m_verbose(info.optVerbose), m_windowless(windowless),
      m_write(write ? std::move(write) : WriteToStandardError) {}

void UnattendedRun::Write(const std::string& line) const {
    m_write(line);
}

void UnattendedRun::OnStarted(const SettingsRecord& settings) {
    if (!m_windowless || m_checkNow) {
        return; // a window shows its settings; a --check-now run reports its check
    }
    const std::string why = WhyNoCheckRuns(settings);
    if (!why.empty()) {
        Write(why);
    }
}

void UnattendedRun::OnStatusText(const std::string& text) {
    if (m_verbose) {
        Write(PrintableText(text));
    }
}

bool UnattendedRun::OnCheckEnded(const CheckReport& report) {
    if (m_windowless && report.outcome != CheckOutcome::Succeeded) {
        Write(FailureLine(report));
    }
    if (!m_checkNow || m_exitStatus) {
        return false;
    }
    m_exitStatus = ExitStatusFor(report.outcome);
    return true;
}

void UnattendedRun::OnClosing() {
    if (!m_checkNow || m_exitStatus) {
        return;
    }
    m_exitStatus = kExitTempFail;
    if (m_windowless) {
        Write("closed before the check ended");
    }
}

} // namespace quillon
