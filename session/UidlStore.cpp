#include "session/UidlStore.h"

#include "settings/NumberText.h"

#include "platform/RegistryStore.h"
#include "settings/SettingsStorage.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace quillon {

namespace {

constexpr std::string_view kUidlValueName = "UIDL00";

bool IsIdByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x21 && byte <= 0x7F;
}

} // namespace

char UidlCursor::At(std::size_t position) const {
    return position < m_text.size() ? m_text[position] : '\0';
}

UidlEntry UidlCursor::FirstEntry() {
    m_position = 0;
    return NextEntry();
}

// An entry is read the way the listing was always read: the number at the read position, then
// everything up to the next space is passed over (the number, and from the second entry on the
// CR LF before it), then the spaces, then the id. A byte outside 0x21..0x7F ends the id, so a
// line with a space after its id, or the final "." line, ends the list with an empty id.
UidlEntry UidlCursor::NextEntry() {
    UidlEntry entry;
    entry.number =
        ReadDecimalNumber(std::string_view(m_text).substr(std::min(m_position, m_text.size())));
    while (At(m_position) != '\0' && At(m_position) != ' ') {
        ++m_position;
    }
    while (At(m_position) == ' ') {
        ++m_position;
    }
    const std::size_t idStart = m_position;
    while (IsIdByte(At(m_position))) {
        ++m_position;
    }
    entry.id = std::string_view(m_text).substr(idStart, m_position - idStart);
    return entry;
}

UidlIndex::UidlIndex(const std::string& listing) {
    UidlCursor cursor(listing);
    for (UidlEntry entry = cursor.FirstEntry(); !entry.id.empty(); entry = cursor.NextEntry()) {
        m_ids.insert(entry.id);
    }
}

std::string ListingWithout(const std::string& listing, const std::unordered_set<std::string>& ids) {
    if (ids.empty()) {
        return listing;
    }
    const std::string_view text = listing;
    std::string kept;
    kept.reserve(listing.size());
    std::size_t copiedTo = 0;
    UidlCursor cursor(listing);
    for (UidlEntry entry = cursor.FirstEntry(); !entry.id.empty(); entry = cursor.NextEntry()) {
        if (!ids.contains(std::string(entry.id))) {
            continue;
        }
        const std::size_t idStart = static_cast<std::size_t>(entry.id.data() - listing.data());
        const std::size_t lineBreak = text.rfind("\r\n", idStart);
        const std::size_t lineStart =
            std::max(copiedTo, lineBreak == std::string_view::npos ? 0 : lineBreak + 2);
        const std::size_t lineEnd = text.find("\r\n", idStart + entry.id.size());
        kept.append(text.substr(copiedTo, lineStart - copiedTo));
        copiedTo = lineEnd == std::string_view::npos ? text.size() : lineEnd + 2;
    }
    kept.append(text.substr(copiedTo));
    return kept;
}

std::string LoadUidlStore() {
    RegistryKey key(settingsRootName, settingsKeyPath);
    std::optional<RegistryValue> value = key.QueryValue(kUidlValueName);
    key.Close();
    return value ? std::move(value->data) : std::string();
}

void SaveUidlStore(std::string_view storedList) {
    RegistryKey key(settingsRootName, settingsKeyPath);
    key.SetValue(kUidlValueName, kRegBinary, storedList);
    key.Close();
}

} // namespace quillon
