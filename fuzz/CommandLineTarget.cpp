// The command-line parser over an argument list made by cutting the input at its NUL bytes.
#include "fuzz/FuzzTarget.h"
#include "session/QLCommandLineInfo.h"

#include <string>
#include <vector>

namespace {

// A text option is either not given ("!") or the end of one of the arguments.
bool IsTailOfAnArgument(const std::string& value, const std::vector<std::string>& arguments) {
    if (value == "!") {
        return true;
    }
    for (const std::string& argument : arguments) {
        if (std::string_view(argument).ends_with(value)) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    quillon::fuzz::FuzzInput input(data, size);
    std::vector<std::string> arguments{"quillon"};
    while (!input.Rest().empty()) {
        arguments.emplace_back(input.TakePart());
    }
    std::vector<const char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr); // as the system hands it over

    quillon::QLCommandLineInfo info;
    info.ParseCommandLine(static_cast<int>(arguments.size()), argv.data());
    for (const std::string* value : {&info.optHost, &info.optLogin, &info.optPassword,
                                     &info.optDirectory, &info.optExtension}) {
        quillon::fuzz::Require(IsTailOfAnArgument(*value, arguments),
                               "an option's value is not taken from an argument");
    }
    return 0;
}
