#include "session/Unstuffer.h"

namespace quillon {

std::size_t Unstuffer::Feed(std::string_view input, std::string& out) {
    std::size_t position = 0;
    while (position < input.size() && m_state != State::Done) {
        Step(input, position, out);
    }
    return position;
}

// A state either takes the byte at `position` or hands it to the next state untaken, so every
// byte is looked at by a state that knows what came before it, wherever the input was split.
void Unstuffer::Step(std::string_view input, std::size_t& position, std::string& out) {
    switch (m_state) {
    case State::LineStart:
    case State::Dot:
    case State::DotCr:
        StepAtLineStart(input[position], position, out);
        return;
    case State::Cr:
        if (input[position] == '\n') {
            out.push_back('\n');
            m_state = State::LineStart;
            ++position;
        } else {
            m_state = State::InLine;
        }
        return;
    case State::InLine:
        StepInLine(input, position, out);
        return;
    case State::Done:
        return;
    }
}

// At a line start, the bytes of the terminating line "." CR LF are taken and held back.
bool Unstuffer::TakeTerminatorByte(char byte) {
    if (m_state == State::LineStart && byte == '.') {
        m_state = State::Dot;
    } else if (m_state == State::Dot && byte == '\r') {
        m_state = State::DotCr;
    } else if (m_state == State::DotCr && byte == '\n') {
        m_state = State::Done;
    } else {
        return false;
    }
    return true;
}

void Unstuffer::StepAtLineStart(char byte, std::size_t& position, std::string& out) {
    if (TakeTerminatorByte(byte)) {
        ++position;
        return;
    }
    // Not the terminating line: a "." held back was put in by the server and is dropped; a CR
    // held back after it belongs to the line.
    if (m_state == State::DotCr) {
        out.push_back('\r');
        m_state = State::Cr;
    } else {
        m_state = State::InLine;
    }
}

// The bytes of a line go out as one run, up to and including the next CR.
void Unstuffer::StepInLine(std::string_view input, std::size_t& position, std::string& out) {
    const std::size_t cr = input.find('\r', position);
    if (cr == std::string_view::npos) {
        out.append(input.substr(position));
        position = input.size();
        return;
    }
    out.append(input.substr(position, cr + 1 - position));
    position = cr + 1;
    m_state = State::Cr;
}

} // namespace quillon
