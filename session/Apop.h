// APOP (RFC 1939, section 7): the greeting's time stamp, and the digest that proves the password
// without sending it.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

// The time stamp of a greeting line: the first "<...>" holding an "@" and neither blanks nor
// control characters, brackets included; empty when there is none.
std::string GreetingTimestamp(std::string_view greeting);

// The MD5 digest of the time stamp followed by the password, as 32 lower-case hex digits.
std::string ApopDigest(std::string_view timestamp, std::string_view password);

} // namespace quillon
