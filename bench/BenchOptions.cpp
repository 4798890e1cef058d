#include "bench/BenchOptions.h"

#include <cstdlib>
#include <sstream>
#include <string_view>

namespace quillon::bench {

namespace {

bool ReadCount(std::string_view text, uint32_t& number) {
    const std::string digits(text);
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || value > UINT32_MAX) {
        return false;
    }
    number = static_cast<uint32_t>(value);
    return true;
}

bool ReadSizes(std::string_view text, std::vector<uint32_t>& sizes) {
    sizes.clear();
    std::stringstream list{std::string(text)};
    for (std::string item; std::getline(list, item, ',');) {
        uint32_t size = 0;
        if (!ReadCount(item, size) || size == 0) {
            return false;
        }
        sizes.push_back(size);
    }
    return true;
}

bool ReadWords(std::string_view text, std::vector<std::string>& words) {
    words.clear();
    std::stringstream list{std::string(text)};
    for (std::string word; list >> word;) {
        words.push_back(word);
    }
    return !words.empty();
}

bool ReadOption(std::string_view argument, BenchOptions& options) {
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : argument.substr(equals + 1);
    uint32_t number = 0;
    if (name == "--program") {
        options.program = value;
    } else if (name == "--runs" && ReadCount(value, number) && number > 0) {
        options.runs = static_cast<int>(number);
    } else if (name == "--sizes") {
        return ReadSizes(value, options.sizes);
    } else if (name == "--big-mib") {
        return ReadCount(value, options.bigMiB);
    } else if (name == "--known") {
        return ReadCount(value, options.known);
    } else if (name == "--wrapper") {
        return ReadWords(value, options.wrapper);
    } else {
        return false;
    }
    return equals != std::string_view::npos;
}

} // namespace

std::string ParseBenchOptions(int argc, char** argv, BenchOptions& options) {
    for (int i = 1; i < argc; ++i) {
        if (!ReadOption(argv[i], options)) {
            return std::string("cannot use ") + argv[i] + "\n" + kBenchUsage;
        }
    }
    if (options.program.empty()) {
        return kBenchUsage;
    }
    return "";
}

} // namespace quillon::bench
