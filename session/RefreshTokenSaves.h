// Whether the refresh token that a sign-in brought was kept where the next run finds it. A
// sign-in counts only once it is: the token is the sign-in. Saves answer through the event loop
// when the keyring keeps the token, so a sign-in's end waits for the last one under way.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillon {

class RefreshTokenSaves {
public:
    using Kept = std::function<void(bool ok, const std::string& problem)>;

    void Begin() { ++m_underWay; }
    // How the save begun last ended; the waiting are told once no save is under way.
    void End(bool ok, const std::string& problem);
    // Tells `kept` how the last save ended: now when none is under way, else once they end.
    // Without any save, the token is kept as it was.
    void WhenKept(Kept kept);

private:
    int m_underWay = 0;
    bool m_ok = true;
    std::string m_problem;
    std::vector<Kept> m_waiting;
};

} // namespace quillon
