// The benchmark's yardstick: the least a POP3 client can do to bring a mailbox home. It logs in,
// asks for the listing, retrieves every message (one RETR at a time, or all RETRs sent at once),
// and writes every byte it receives, unchanged, to one file that it syncs once at the end.
#pragma once

#include "bench/ReplyScanner.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::bench {

enum class RetrievalMode { OneAtATime, Pipelined, ListingOnly };

class ReferenceClient {
public:
    // `socket` is connected; `output` is open for writing. Neither is closed here.
    ReferenceClient(int socket, int output) : m_socket(socket), m_output(output) {}

    // The whole conversation, QUIT included. Empty on success, else what went wrong.
    std::string Run(RetrievalMode mode, const std::string& user, const std::string& password);

private:
    bool Login(const std::string& user, const std::string& password);
    bool Retrieve(RetrievalMode mode, const std::vector<uint32_t>& numbers);
    // Sends `commands` and reads `replies` replies of `shape`, both at once, so that a long run of
    // commands never waits for the server to read while the server waits for us to read.
    bool Exchange(std::string_view commands, std::size_t replies, ReplyShape shape,
                  std::string* body = nullptr);
    bool SendSome(std::string_view& unsent);
    // Reads what has arrived and hands it to the scanner; false when the connection ended.
    bool ReceiveSome(std::size_t& replies, ReplyShape shape, std::string* body);
    bool WriteOutput(std::string_view bytes);

    int m_socket;
    int m_output;
    ReplyScanner m_scanner;
    std::vector<char> m_buffer = std::vector<char>(std::size_t{256} * 1024);
    std::string m_problem;
};

// The message numbers of a UIDL listing's body, in listing order.
std::vector<uint32_t> ListedNumbers(std::string_view listing);

} // namespace quillon::bench
