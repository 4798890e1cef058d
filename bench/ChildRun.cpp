#include "bench/ChildRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

extern char** environ;

namespace quillon::bench {

namespace {

std::string g_programFolder = ".";

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const std::string& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The line bench_launcher wrote; false when there is none.
bool ReadLauncherResult(const std::string& file, ChildResult& result) {
    std::FILE* in = std::fopen(file.c_str(), "r");
    if (in == nullptr) {
        return false;
    }
    long peakKiB = 0;
    const int read = std::fscanf(in, "%d %lf %lf %lf %ld", &result.exitStatus, &result.wallSeconds,
                                 &result.userSeconds, &result.systemSeconds, &peakKiB);
    std::fclose(in);
    result.peakMiB = static_cast<double>(peakKiB) / 1024.0;
    return read == 5;
}

bool SpawnAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::string& logFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> arguments = Pointers(argv);
    std::vector<char*> variables = Pointers(environment);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

void SetBenchProgramFolder(const std::string& folder) {
    g_programFolder = folder;
}

std::string BenchProgram(const std::string& name) {
    return g_programFolder + "/" + name;
}

ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, const std::string& logFile) {
    const std::string resultFile = logFile + ".result";
    std::vector<std::string> launched = {BenchProgram("bench_launcher"), resultFile};
    launched.insert(launched.end(), argv.begin(), argv.end());
    ChildResult result;
    result.started =
        SpawnAndWait(launched, environment, logFile) && ReadLauncherResult(resultFile, result);
    return result;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& removed,
                                         const std::vector<std::string>& added) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (std::find(removed.begin(), removed.end(), name) == removed.end()) {
            environment.push_back(text);
        }
    }
    environment.insert(environment.end(), added.begin(), added.end());
    return environment;
}

} // namespace quillon::bench
