#include "session/NewMail.h"

#include "session/EncodedWords.h"
#include "settings/TextCase.h"

namespace quillon {

namespace {

constexpr std::string_view kNoSubject = "(no subject)";
constexpr std::string_view kCutMark = "\xE2\x80\xA6"; // U+2026, the ellipsis

bool IsFieldName(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == ':' && StartsWithNoCase(line, name);
}

// The field's value: the rest of its first line and every continuation line (one that begins with
// a blank, RFC 5322 2.2.3), line ends included; empty when there is no such field.
std::string_view RawSubject(std::string_view header) {
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find("\r\n", start);
        end = end == std::string_view::npos ? header.size() : end;
        if (end == start) {
            return {}; // the empty line that ends the header
        }
        if (IsFieldName(header.substr(start, end - start), "subject")) {
            std::size_t last = end;
            while (last + 2 < header.size() &&
                   (header[last + 2] == ' ' || header[last + 2] == '\t')) {
                last = header.find("\r\n", last + 2);
                last = last == std::string_view::npos ? header.size() : last;
            }
            const std::size_t value = start + std::string_view("subject:").size();
            return header.substr(value, last - value);
        }
        start = end + 2;
    }
    return {};
}

// Without C0 controls and DEL, and the C1 controls as UTF-8 writes them (C2 80 to C2 9F); a tab
// is a blank.
std::string WithoutControls(std::string_view text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == ' ' || byte == '\t') {
            if (shown.empty() || shown.back() != ' ') {
                shown.push_back(' '); // a run of blanks, as unfolding leaves them, shows as one
            }
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            ++i;
        } else if (byte >= 0x20 && byte != 0x7F) {
            shown.push_back(text[i]);
        }
    }
    return shown;
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// Cuts after `limit` characters, counting each UTF-8 sequence once.
std::string CutToCharacters(std::string_view text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool leadByte = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (leadByte && characters++ == limit) {
            return std::string(text.substr(0, i)).append(kCutMark);
        }
    }
    return std::string(text);
}

} // namespace

void NewMail::Add(std::string subject) {
    ++count;
    if (subjects.size() < kSubjectsKept) {
        subjects.push_back(std::move(subject));
    }
}

void NewMailCounter::OnStage(CheckStage stage) {
    if (m_next != nullptr) {
        m_next->OnStage(stage);
    }
}

void NewMailCounter::OnMessageSaved(std::string_view subject) {
    m_mail.Add(std::string(subject));
    if (m_next != nullptr) {
        m_next->OnMessageSaved(subject);
    }
}

std::string ShownSubject(std::string_view header) {
    // Decoded first, so that controls an encoded word stands for go as well.
    const std::string cleaned = WithoutControls(DecodeEncodedWords(RawSubject(header)));
    const std::string_view subject = Trimmed(cleaned);
    return subject.empty() ? std::string(kNoSubject)
                           : CutToCharacters(subject, NewMail::kSubjectLength);
}

} // namespace quillon
