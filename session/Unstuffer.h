// Undoes the byte-stuffing of a multi-line reply body as its bytes arrive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

// Turns the bytes of a multi-line reply body (RFC 1939: lines beginning with "." arrive with one
// more "."; the body ends with the line "." at a line start) into the message as its sender wrote
// it, as the bytes arrive, split anywhere. A line starts at the start of the body or just after
// CR LF (a bare LF ends no line); every other byte, NUL included, is kept.
class Unstuffer {
public:
    // Appends to `out` the message bytes that `input` completes and returns how many bytes of
    // `input` it consumed: all of them, or fewer when the terminating line ended inside them (the
    // rest belongs to the next reply).
    std::size_t Feed(std::string_view input, std::string& out);
    bool Done() const { return m_state == State::Done; } // the terminating line has been consumed
    void Reset() { m_state = State::LineStart; }         // ready for the next message

private:
    enum class State {
        LineStart, // at the start of a line
        Dot,       // a "." at a line start, held back
        DotCr,     // "." CR at a line start, held back: the terminating line, if LF follows
        InLine,    // inside a line
        Cr,        // inside a line, just after a CR
        Done,      // the terminating line has been consumed
    };

    // Takes what it can at `position` and moves it on; appends the message bytes to `out`.
    void Step(std::string_view input, std::size_t& position, std::string& out);
    bool TakeTerminatorByte(char byte);
    void StepAtLineStart(char byte, std::size_t& position, std::string& out);
    void StepInLine(std::string_view input, std::size_t& position, std::string& out);

    State m_state = State::LineStart;
};

} // namespace quillon
