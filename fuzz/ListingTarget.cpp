// The listing reader and the store update over an arbitrary UIDL listing.
// Input: a byte that picks the entries whose messages were not saved (entry i when bit i % 8 is
// set), then the server's bytes; the listing is the body the reader takes from them, with a
// terminating line put behind them.
#include "fuzz/FuzzTarget.h"
#include "session/ReceiveBuffer.h"
#include "session/UidlStore.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace {

using quillon::UidlEntry;
using quillon::fuzz::Require;

struct Entry {
    int32_t number;
    std::string id;
    bool operator==(const Entry&) const = default;
};

// Every entry a cursor reads from the start, up to the empty id that ends the list. Each id is
// checked to be what the reader promises: 1 or more bytes of 0x21 and above, taken from the text.
std::vector<Entry> ReadAll(const std::string& text) {
    std::vector<Entry> entries;
    quillon::UidlCursor cursor(text);
    for (UidlEntry entry = cursor.FirstEntry(); !entry.id.empty(); entry = cursor.NextEntry()) {
        Require(entry.id.data() >= text.data() &&
                    entry.id.data() + entry.id.size() <= text.data() + text.size(),
                "an id from outside the text");
        for (const char c : entry.id) {
            Require(static_cast<unsigned char>(c) > 0x20, "an id holds a blank or a control");
        }
        entries.push_back({entry.number, std::string(entry.id)});
    }
    return entries;
}

// The entries the engine hands out as messages in a first check: those read, up to one numbered
// -1 (which the engine takes as the end of the list).
std::vector<Entry> HandedOut(const std::vector<Entry>& read) {
    std::vector<Entry> messages;
    for (const Entry& entry : read) {
        if (entry.number == -1) {
            break;
        }
        messages.push_back(entry);
    }
    return messages;
}

// The store the engine writes after the check: the entries handed out as messages, less those of
// unsaved messages.
std::string StoreAfterCheck(const std::vector<Entry>& messages,
                            const std::unordered_set<std::string>& unsaved) {
    std::vector<UidlEntry> entries;
    entries.reserve(messages.size());
    for (const Entry& entry : messages) {
        entries.push_back({entry.number, entry.id});
    }
    return quillon::ListingOf(entries, unsaved);
}

// Nothing stands behind the last entry of the store but its final "." line.
bool EndsAfterItsEntries(const std::string& store, const std::vector<Entry>& entries) {
    if (entries.empty()) {
        return store == ".\r\n";
    }
    const std::string last = entries.back().id;
    return store.ends_with(" " + last + "\r\n.\r\n");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    quillon::fuzz::FuzzInput input(data, size);
    const uint8_t unsavedBits = input.TakeByte();
    quillon::ReceiveBuffer buffer;
    buffer.Append(std::string(input.Rest()) + "\r\n.\r\n");
    std::string listing;
    Require(buffer.TakeMultiLineBody(listing), "the reader finds no listing");

    const std::vector<Entry> read = ReadAll(listing);
    const quillon::UidlIndex index(listing);
    for (const Entry& entry : read) {
        Require(index.Contains(entry.id), "the index lacks an id the cursor reads");
    }

    const std::vector<Entry> messages = HandedOut(read);
    std::unordered_set<std::string> unsaved;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if ((unsavedBits >> (i % 8)) & 1) {
            unsaved.insert(messages[i].id);
        }
    }
    std::vector<Entry> kept;
    for (const Entry& entry : messages) {
        if (!unsaved.contains(entry.id)) {
            kept.push_back(entry);
        }
    }

    const std::string store = StoreAfterCheck(messages, unsaved);
    Require(ReadAll(store) == kept,
            "the store is not the entries handed out, less those of unsaved messages");
    Require(EndsAfterItsEntries(store, kept), "the store holds more behind its last entry");
    return 0;
}
