// The header look-up and the filter matching over an arbitrary message, and the streaming
// un-stuffer, fed in pieces, against the whole-message path.
// Input: a byte for the piece sizes, a header name and a text to look for (each ended by a NUL),
// then the bytes of a multi-line body; a terminating line is put behind them, so that each input
// holds one complete body (with anything behind it that its own terminating line left over).
#include "fuzz/FuzzTarget.h"
#include "session/MessageSaver.h"
#include "session/ReceiveBuffer.h"
#include "session/Unstuffer.h"
#include "settings/SettingsRecord.h"

#include <string>

namespace {

using quillon::fuzz::Require;

std::string UnstuffInPieces(std::string_view stream, uint8_t seed, std::size_t& consumed) {
    quillon::Unstuffer unstuffer;
    quillon::fuzz::PieceSizes sizes(seed);
    std::string message;
    consumed = 0;
    for (std::size_t from = 0; from < stream.size() && !unstuffer.Done();) {
        const std::size_t size = sizes.Next(stream.substr(from));
        const std::size_t taken = unstuffer.Feed(stream.substr(from, size), message);
        Require(taken == size || unstuffer.Done(), "bytes left over before the end");
        consumed += taken;
        from += size;
    }
    Require(unstuffer.Done(), "the terminating line was not seen");
    return message;
}

// Where the header ends: at its first empty line, or at the end of a message that has none.
std::size_t HeaderEnd(std::string_view message) {
    if (message.starts_with("\r\n")) {
        return 0;
    }
    const std::size_t emptyLine = message.find("\r\n\r\n");
    return emptyLine == std::string_view::npos ? message.size() : emptyLine + 2;
}

// A header value, if one is found, lies in the header and holds no line end.
void LooksUpHeader(std::string_view message, std::string_view field) {
    const std::optional<std::string_view> value = quillon::FindHeaderValue(message, field);
    if (!value || value->empty()) {
        return; // an empty one may come from no line at all: a field name that is empty
    }
    const auto valueStart = static_cast<std::size_t>(value->data() - message.data());
    Require(value->data() >= message.data() && valueStart + value->size() <= HeaderEnd(message),
            "the value lies outside the header");
    Require(value->find("\r\n") == std::string_view::npos, "the value holds a line end");
}

// A filter that asks for deletion matches exactly when the header value holds the text.
void MatchesFilter(std::string_view message, std::string_view field, std::string_view contents) {
    quillon::SettingsRecord settings;
    settings.saveIntoDirectory = 0; // nothing is written
    settings.filterCount = 1;
    quillon::FilterRule& rule = settings.filters[0];
    quillon::SetText(rule.fieldName, field);
    quillon::SetText(rule.contents, contents);
    rule.action = static_cast<int32_t>(quillon::FilterAction::DeleteFromMailbox);

    const std::optional<std::string_view> value =
        quillon::FindHeaderValue(message, quillon::GetText(rule.fieldName));
    const bool expected = value && !value->empty() &&
                          value->find(quillon::GetText(rule.contents)) != std::string_view::npos;
    const quillon::MessagePlan plan = quillon::PlanMessage(settings, message);
    Require(plan.deleteRequested == expected, "filter match");
    Require(plan.files.empty(), "a deletion alone writes nothing");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    quillon::fuzz::FuzzInput input(data, size);
    const uint8_t seed = input.TakeByte();
    const std::string_view field = input.TakePart();
    const std::string_view contents = input.TakePart();
    const std::string stream = std::string(input.Rest()) + "\r\n.\r\n";

    quillon::ReceiveBuffer buffer;
    buffer.Append(stream);
    std::string body;
    Require(buffer.TakeMultiLineBody(body), "the reader finds no body");
    const std::string message = quillon::MessageFromBody(body);

    std::size_t consumed = 0;
    Require(UnstuffInPieces(stream, seed, consumed) == message, "un-stuffed message differs");
    Require(consumed == body.size(), "the un-stuffer took more or less than the body");

    LooksUpHeader(message, field);
    MatchesFilter(message, field, contents);
    return 0;
}
