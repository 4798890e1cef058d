// A browser for the tests: an HTTP client that keeps cookies, follows redirects and answers the
// test provider's pages as a user would: signs in with a user name and consents, or cancels; on
// the device page it enters the user code and confirms, or aborts. It stops at the first page
// that asks nothing, such as the one the program's loopback listener sends.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

namespace quillon::test {

class ScriptedBrowser {
public:
    enum class Choice { Consent, Cancel };

    explicit ScriptedBrowser(std::string user = "alice");
    ~ScriptedBrowser();
    ScriptedBrowser(const ScriptedBrowser&) = delete;
    ScriptedBrowser& operator=(const ScriptedBrowser&) = delete;

    void Choose(Choice choice) { m_choice = choice; }
    // Applied to each redirect's address before it is followed.
    void RewriteRedirects(std::function<std::string(const std::string&)> rewrite) {
        m_rewrite = std::move(rewrite);
    }

    // Opens the address as the browser the program opens would; true, for OpenBrowser.
    bool Open(const std::string& url);
    // Goes to the verification address and enters the code there (the device grant).
    void EnterCode(const std::string& verificationUri, const std::string& userCode);

    // True once a page asked nothing more, or the browser gave up (see problem()).
    bool finished() const { return m_finished; }
    const std::string& lastUrl() const { return m_lastUrl; }
    const std::string& lastPage() const { return m_lastPage; }
    int lastStatus() const { return m_lastStatus; }
    const std::string& problem() const { return m_problem; }
    int opened() const { return m_opened; }

private:
    void Get(const std::string& url);
    void Post(const std::string& url, const std::string& form);
    void Follow(QNetworkReply* reply);
    void OnReply(QNetworkReply* reply);
    bool AnswerPage(const std::string& url, const std::string& page);
    void GiveUp(const std::string& problem);

    std::unique_ptr<QNetworkAccessManager> m_network;
    std::string m_user;
    std::string m_userCode;
    Choice m_choice = Choice::Consent;
    std::function<std::string(const std::string&)> m_rewrite;
    bool m_codeEntered = false;
    int m_steps = 0;
    int m_opened = 0;
    bool m_finished = false;
    std::string m_lastUrl;
    std::string m_lastPage;
    int m_lastStatus = 0;
    std::string m_problem;
};

} // namespace quillon::test
