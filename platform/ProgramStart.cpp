#include "platform/ProgramStart.h"

#include "platform/ChildProcess.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quillon {

namespace {

class WordSplitter {
public:
    explicit WordSplitter(std::string_view text) : m_text(text) {}

    std::optional<std::vector<std::string>> Run() {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == ' ' || c == '\t' || c == '\n') {
                EndWord();
            } else if (c == '\'') {
                if (!SingleQuoted()) {
                    return std::nullopt;
                }
            } else if (c == '"') {
                if (!DoubleQuoted()) {
                    return std::nullopt;
                }
            } else if (c == '\\') {
                Escaped();
            } else {
                Add(c);
            }
        }
        EndWord();
        return std::move(m_words);
    }

private:
    void Add(char c) {
        m_word.push_back(c);
        m_inWord = true;
    }

    void EndWord() {
        if (m_inWord) {
            m_words.push_back(std::move(m_word));
            m_word.clear();
            m_inWord = false;
        }
    }

    // A backslash outside quotes: the next character is literal; before a newline both vanish.
    // A backslash that ends the text stays as it is.
    void Escaped() {
        if (m_pos == m_text.size()) {
            Add('\\');
            return;
        }
        const char next = m_text[m_pos++];
        if (next != '\n') {
            Add(next);
        }
    }

    bool SingleQuoted() {
        m_inWord = true; // '' is an empty word
        const std::size_t end = m_text.find('\'', m_pos);
        if (end == std::string_view::npos) {
            return false;
        }
        m_word.append(m_text.substr(m_pos, end - m_pos));
        m_pos = end + 1;
        return true;
    }

    bool DoubleQuoted() {
        m_inWord = true;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') {
                return true;
            }
            if (c == '\\' && m_pos < m_text.size()) {
                const char next = m_text[m_pos];
                if (next == '$' || next == '`' || next == '"' || next == '\\') {
                    m_word.push_back(next);
                    ++m_pos;
                    continue;
                }
                if (next == '\n') {
                    ++m_pos;
                    continue;
                }
            }
            m_word.push_back(c);
        }
        return false;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::vector<std::string> m_words;
    std::string m_word;
    bool m_inWord = false;
};

void WaitFor(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Reaps the child on the event loop as soon as its pidfd turns readable; without an event loop
// (or a kernel without pidfds) a small thread waits for it instead.
void ReapWhenEnded(pid_t pid) {
    QCoreApplication* app = QCoreApplication::instance();
    const int pidfd = app ? OpenPidFd(pid) : -1;
    if (pidfd < 0) {
        std::thread(WaitFor, pid).detach();
        return;
    }
    auto* notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pid, pidfd] {
        notifier->setEnabled(false);
        WaitFor(pid);
        ::close(pidfd);
        notifier->deleteLater();
    });
}

} // namespace

std::optional<std::vector<std::string>> SplitCommandWords(std::string_view text) {
    return WordSplitter(text).Run();
}

std::optional<pid_t> StartProgram(const std::vector<std::string>& words) {
    if (words.empty() || words.front().empty()) {
        return std::nullopt;
    }
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    PrepareChildSignals(attr);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        return std::nullopt;
    }
    ReapWhenEnded(pid);
    return pid;
}

} // namespace quillon
