// Names a parameterised test after its case's `name` field, so listings and failures show the
// case's name instead of an index or a dump of its bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace quillon::test {

struct CaseName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& param) const {
        return std::string(param.param.name);
    }
};

} // namespace quillon::test
