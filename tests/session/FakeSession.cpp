#include "tests/session/FakeSession.h"

#include <algorithm>
#include <cstring>

namespace quillon::test {

int FakeSession::Receive(char* buffer, int size) {
    const std::size_t count =
        std::min({current.size() - readPosition, static_cast<std::size_t>(size),
                  static_cast<std::size_t>(largestRead)});
    std::memcpy(buffer, current.data() + readPosition, count);
    readPosition += count;
    return static_cast<int>(count);
}

void FakeSession::SendCommand(std::string_view text) {
    commands.emplace_back(text);
    std::string line(text);
    if (line.ends_with("\r\n")) {
        line.resize(line.size() - 2);
    }
    std::string reply = Answer(line);
    if (splitAt > 0 && splitAt < reply.size()) {
        Arrive(reply.substr(0, splitAt));
        reply.erase(0, splitAt);
    }
    Arrive(std::move(reply));
}

void FakeSession::Connect(Pop3Engine& engine) {
    engine.Reset();
    pending.clear();
    current.clear();
    readPosition = 0;
    std::string greet = greeting;
    if (splitAt > 0 && splitAt < greet.size()) {
        Arrive(greet.substr(0, splitAt));
        greet.erase(0, splitAt);
    }
    Arrive(std::move(greet));
}

void FakeSession::Run(Pop3Engine& engine) {
    while (!pending.empty()) {
        current = current.substr(readPosition) + pending.front();
        readPosition = 0;
        pending.pop_front();
        engine.ReadAndDispatch();
    }
}

std::string FakeSession::Answer(const std::string& line) {
    if (auto found = replies.find(line); found != replies.end()) {
        return found->second;
    }
    const std::string verb = line.substr(0, line.find(' '));
    if (verb == "STAT") {
        return "+OK " + std::to_string(messages.size()) + " 0\r\n";
    }
    if (verb == "UIDL") {
        return "+OK\r\n" + Listing();
    }
    if (verb == "RETR") {
        const std::size_t number = std::stoul(line.substr(5));
        if (number == 0 || number > messages.size()) {
            return "-ERR no such message\r\n";
        }
        return "+OK\r\n" + Stuffed(messages[number - 1].content);
    }
    return "+OK\r\n";
}

std::string FakeSession::Listing() const {
    std::string listing;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        listing += std::to_string(i + 1) + " " + messages[i].id + "\r\n";
    }
    return listing + ".\r\n";
}

std::string FakeSession::Stuffed(const std::string& content) {
    std::string out;
    std::size_t position = 0;
    while (position < content.size()) {
        if (content[position] == '.') {
            out += '.';
        }
        const std::size_t lineEnd = content.find("\r\n", position);
        const std::size_t next = lineEnd == std::string::npos ? content.size() : lineEnd + 2;
        out.append(content, position, next - position);
        position = next;
    }
    return out + ".\r\n";
}

} // namespace quillon::test
