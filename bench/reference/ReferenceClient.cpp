#include "bench/reference/ReferenceClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quillon::bench {

std::string ReferenceClient::Run(RetrievalMode mode, const std::string& user,
                                 const std::string& password) {
    std::string listing;
    if (!Login(user, password) || !Exchange("UIDL\r\n", 1, ReplyShape::MultiLine, &listing) ||
        !Retrieve(mode, ListedNumbers(listing)) ||
        !Exchange("QUIT\r\n", 1, ReplyShape::SingleLine)) {
        return m_problem;
    }
    return ::fsync(m_output) == 0 ? std::string() : "cannot sync the output file";
}

bool ReferenceClient::Login(const std::string& user, const std::string& password) {
    return Exchange("", 1, ReplyShape::SingleLine) &&
           Exchange("USER " + user + "\r\n", 1, ReplyShape::SingleLine) &&
           Exchange("PASS " + password + "\r\n", 1, ReplyShape::SingleLine);
}

bool ReferenceClient::Retrieve(RetrievalMode mode, const std::vector<uint32_t>& numbers) {
    if (mode == RetrievalMode::ListingOnly) {
        return true;
    }
    std::string all;
    for (const uint32_t number : numbers) {
        const std::string command = "RETR " + std::to_string(number) + "\r\n";
        if (mode == RetrievalMode::OneAtATime) {
            if (!Exchange(command, 1, ReplyShape::MultiLine)) {
                return false;
            }
        } else {
            all += command;
        }
    }
    return mode == RetrievalMode::OneAtATime ||
           Exchange(all, numbers.size(), ReplyShape::MultiLine);
}

bool ReferenceClient::Exchange(std::string_view commands, std::size_t replies, ReplyShape shape,
                               std::string* body) {
    m_scanner.Begin(shape, body);
    while (replies > 0 || !commands.empty()) {
        pollfd wanted{m_socket, static_cast<short>(POLLIN | (commands.empty() ? 0 : POLLOUT)), 0};
        if (::poll(&wanted, 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_problem = "poll failed";
            return false;
        }
        if ((wanted.revents & POLLOUT) != 0 && !SendSome(commands)) {
            return false;
        }
        if ((wanted.revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
            !ReceiveSome(replies, shape, body)) {
            return false;
        }
    }
    return true;
}

bool ReferenceClient::SendSome(std::string_view& unsent) {
    const ssize_t sent =
        ::send(m_socket, unsent.data(), unsent.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        m_problem = "cannot send to the server";
        return false;
    }
    unsent.remove_prefix(sent > 0 ? static_cast<std::size_t>(sent) : 0);
    return true;
}

bool ReferenceClient::ReceiveSome(std::size_t& replies, ReplyShape shape, std::string* body) {
    const ssize_t count = ::recv(m_socket, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return true;
    }
    if (count <= 0) {
        m_problem = "the server closed the connection";
        return false;
    }
    std::string_view received(m_buffer.data(), static_cast<std::size_t>(count));
    if (!WriteOutput(received)) {
        return false;
    }
    while (!received.empty() && replies > 0) {
        received.remove_prefix(m_scanner.Take(received));
        if (!m_scanner.complete()) {
            continue;
        }
        if (!m_scanner.ok()) {
            m_problem = "the server refused a command";
            return false;
        }
        if (--replies > 0) {
            m_scanner.Begin(shape, body);
        }
    }
    if (!received.empty()) {
        m_problem = "the server sent more than was asked for";
        return false;
    }
    return true;
}

bool ReferenceClient::WriteOutput(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_output, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            m_problem = "cannot write the output file";
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::vector<uint32_t> ListedNumbers(std::string_view listing) {
    std::vector<uint32_t> numbers;
    std::size_t position = 0;
    while (position < listing.size()) {
        const std::size_t lineEnd = listing.find('\n', position);
        numbers.push_back(
            static_cast<uint32_t>(std::strtoul(listing.data() + position, nullptr, 10)));
        position = lineEnd == std::string_view::npos ? listing.size() : lineEnd + 1;
    }
    return numbers;
}

} // namespace quillon::bench
