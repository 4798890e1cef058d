/*
 * Counts saves under way and holds callbacks until none remains, then passes them the latest
 * result.
 */
#include "session/RefreshTokenSaves.h"

#include <utility>

namespace quillon {

void RefreshTokenSaves::End(bool ok, const std::string& problem) {
    m_underWay = m_underWay > 0 ? m_underWay - 1 : 0;
    m_ok = ok;
    m_problem = ok ? std::string() : problem;
    if (m_underWay == 0) {
        // The list is emptied before the calls, so a callback may wait again without changing what
        // is being walked.
        for (const Kept& kept : std::exchange(m_waiting, {})) {
            kept(m_ok, m_problem);
        }
    }
}

void RefreshTokenSaves::WhenKept(Kept kept) {
    if (m_underWay == 0) {
        kept(m_ok, m_problem);
    } else {
        m_waiting.push_back(std::move(kept));
    }
}

} // namespace quillon
