// The account that test mailboxes serve and test documents log in with, and the command lines
// (without CR LF) of a client that logs in as it and asks for the message count.
#pragma once

#include <string>
#include <vector>

namespace quillon::test {

inline constexpr const char* kUser = "carol";
inline constexpr const char* kPassword = "s3cret";

inline const std::string kUserLine = std::string("USER ") + kUser;
inline const std::string kPassLine = std::string("PASS ") + kPassword;
inline const std::vector<std::string> kLogin = {kUserLine, kPassLine, "STAT"};

// kLogin followed by `rest`.
inline std::vector<std::string> LoginThen(const std::vector<std::string>& rest) {
    std::vector<std::string> all = kLogin;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

} // namespace quillon::test
