// The new messages a check saved, for the desktop's notice of new mail: how many, and the Subjects
// of the first few, made fit to be shown on one line each.
#pragma once

#include "session/CheckObserver.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

struct NewMail {
    static constexpr std::size_t kSubjectsKept = 3;
    // The most characters of a Subject shown; a longer one is cut and ends in "…".
    static constexpr std::size_t kSubjectLength = 80;

    int32_t count = 0;
    std::vector<std::string> subjects; // of the first kSubjectsKept messages saved, in order

    // One more message was saved; `subject` as ShownSubject made it.
    void Add(std::string subject);
};

// Gathers the messages a check saves into its NewMail, and tells every moment on to the observer
// set (null for none), which need not know of it.
class NewMailCounter final : public CheckObserver {
public:
    void SetNext(CheckObserver* next) { m_next = next; }
    // What was saved since the last Take; starts again from nothing.
    NewMail Take() { return std::exchange(m_mail, NewMail()); }

    void OnStage(CheckStage stage) override;
    void OnMessageSaved(std::string_view subject) override;

private:
    CheckObserver* m_next = nullptr;
    NewMail m_mail;
};

// The Subject field of a message header, as a line to show: the field's lines unfolded, its
// encoded words (RFC 2047) decoded, control
// characters removed (a server's bytes could move a terminal's cursor or start a new line), blanks
// at either end dropped, and cut to kSubjectLength characters. "(no subject)" when the header has
// none, or an empty one.
std::string ShownSubject(std::string_view header);

} // namespace quillon
