// What a client brought home, checked against the mailbox byte for byte. A figure is only worth
// printing for a run whose result passed these checks.
#pragma once

#include "bench/BenchMailbox.h"

#include <string>

namespace quillon::bench {

// Every entry of `folder` is a saved message, and together they are the mailbox's messages, each
// exactly once and exactly as delivered. Empty when so, else the first fault found.
std::string CheckSavedFolder(const std::string& folder, const BenchMailbox& mailbox);

// `file` holds a whole conversation as received: greeting, replies to USER, PASS and UIDL (a
// listing of every message), then with `retrieved` one RETR reply per message, which un-stuffed
// are the mailbox's messages, each exactly once; then the reply to QUIT and nothing more.
std::string CheckReceivedStream(const std::string& file, const BenchMailbox& mailbox,
                                bool retrieved);

// The UIDL listing in `file`, a conversation as CheckReceivedStream takes it, as the server sent
// it with its final "." line; empty when there is none.
std::string ReceivedListing(const std::string& file);

// Empty when `folder` holds nothing, else what it holds first.
std::string CheckEmptyFolder(const std::string& folder);

} // namespace quillon::bench
