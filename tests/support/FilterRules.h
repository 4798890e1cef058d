// Filter rules as tests plant them in a settings record.
#pragma once

#include "settings/SettingsRecord.h"

#include <cstdint>
#include <string_view>

namespace quillon::test {

// Messages whose header field `field` contains `contents` get `action`, with its target (a
// folder, a program and its arguments, or nothing).
inline void FillFilter(FilterRule& rule, std::string_view field, std::string_view contents,
                       FilterAction action, std::string_view target = "") {
    SetText(rule.fieldName, field);
    SetText(rule.contents, contents);
    rule.action = static_cast<int32_t>(action);
    SetText(rule.target, target);
}

// Such a rule after the last one of the record.
inline FilterRule& AddFilter(SettingsRecord& settings, std::string_view field,
                             std::string_view contents, FilterAction action,
                             std::string_view target = "") {
    FilterRule& rule = settings.filters[settings.filterCount++];
    FillFilter(rule, field, contents, action, target);
    return rule;
}

} // namespace quillon::test
