#include "tests/support/ScriptedBrowser.h"

#include "platform/HttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <map>
#include <optional>

namespace quillon::test {

namespace {

// Far more than the provider's pages take from the authorization request to the redirect.
constexpr int kMostSteps = 30;

struct Form {
    std::string action;
    std::map<std::string, std::string> hidden;
};

std::string Unescape(QString text) {
    text.replace("&quot;", "\"").replace("&#39;", "'").replace("&lt;", "<").replace("&gt;", ">");
    return text.replace("&amp;", "&").toStdString();
}

// The page's first form: where it goes and its hidden fields.
std::optional<Form> FirstForm(const std::string& page) {
    static const QRegularExpression formPattern(R"(<form([^>]*)>(.*?)</form>)",
                                                QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression actionPattern(R"re(action="([^"]*)")re");
    static const QRegularExpression hiddenPattern(
        R"re(<input type="hidden" name="([^"]*)" value="([^"]*)"\s*/?>)re");
    const QRegularExpressionMatch form = formPattern.match(QString::fromStdString(page));
    if (!form.hasMatch()) {
        return std::nullopt;
    }
    Form found;
    found.action = Unescape(actionPattern.match(form.captured(1)).captured(1));
    auto inputs = hiddenPattern.globalMatch(form.captured(2));
    while (inputs.hasNext()) {
        const QRegularExpressionMatch input = inputs.next();
        found.hidden[Unescape(input.captured(1))] = Unescape(input.captured(2));
    }
    return found;
}

std::string CancelLink(const std::string& page) {
    static const QRegularExpression pattern(R"re(<a href="([^"]*)">\[ Cancel \]</a>)re");
    return Unescape(pattern.match(QString::fromStdString(page)).captured(1));
}

std::string Resolve(const std::string& base, const std::string& reference) {
    return QUrl(QString::fromStdString(base))
        .resolved(QUrl(QString::fromStdString(reference)))
        .toString()
        .toStdString();
}

FormFields Fields(const std::map<std::string, std::string>& values) {
    return FormFields(values.begin(), values.end());
}

} // namespace

ScriptedBrowser::ScriptedBrowser(std::string user)
    : m_network(std::make_unique<QNetworkAccessManager>()), m_user(std::move(user)) {}

ScriptedBrowser::~ScriptedBrowser() = default;

bool ScriptedBrowser::Open(const std::string& url) {
    ++m_opened;
    m_finished = false;
    m_steps = 0;
    Get(url);
    return true;
}

void ScriptedBrowser::EnterCode(const std::string& verificationUri, const std::string& userCode) {
    m_userCode = userCode;
    m_codeEntered = false;
    Open(verificationUri);
}

void ScriptedBrowser::Get(const std::string& url) {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { OnReply(reply); });
}

void ScriptedBrowser::Post(const std::string& url, const std::string& form) {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = m_network->post(request, QByteArray::fromStdString(form));
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { OnReply(reply); });
}

void ScriptedBrowser::OnReply(QNetworkReply* reply) {
    reply->deleteLater();
    const std::string url = reply->url().toString().toStdString();
    m_lastUrl = url;
    m_lastStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_lastPage = reply->readAll().toStdString();
    if (m_lastStatus == 0) {
        GiveUp("no answer from " + url + ": " + reply->errorString().toStdString());
    } else if (++m_steps > kMostSteps) {
        GiveUp("too many steps, last at " + url);
    } else if (m_lastStatus >= 300 && m_lastStatus < 400) {
        Follow(reply);
    } else if (!AnswerPage(url, m_lastPage)) {
        m_finished = true;
    }
}

// A redirect (a 303 after a form, too) is followed with GET, as browsers do.
void ScriptedBrowser::Follow(QNetworkReply* reply) {
    const std::string location = reply->rawHeader("Location").toStdString();
    std::string next = Resolve(m_lastUrl, location);
    if (m_rewrite) {
        next = m_rewrite(next);
    }
    Get(next);
}

// Answers a page that asks something; false for a page that asks nothing.
bool ScriptedBrowser::AnswerPage(const std::string& url, const std::string& page) {
    const std::optional<Form> form = FirstForm(page);
    if (!form) {
        return false;
    }
    std::map<std::string, std::string> fields = form->hidden;
    const std::string action = Resolve(url, form->action);
    const bool cancel = m_choice == Choice::Cancel;
    if (page.find("op.deviceInputForm") != std::string::npos) {
        // Shown again after the code was entered, the form tells what became of it.
        if (m_codeEntered) {
            return false;
        }
        m_codeEntered = true;
        fields["user_code"] = m_userCode;
    } else if (page.find("op.deviceConfirmForm") != std::string::npos) {
        if (cancel) {
            fields.erase("confirm");
            fields["abort"] = "yes";
        }
    } else if (fields["prompt"] == "login") {
        if (cancel) {
            Get(Resolve(url, CancelLink(page)));
            return true;
        }
        fields["login"] = m_user;
        fields["password"] = "any password";
    } else if (fields["prompt"] != "consent") {
        return false;
    }
    Post(action, FormEncode(Fields(fields)));
    return true;
}

void ScriptedBrowser::GiveUp(const std::string& problem) {
    m_problem = problem;
    m_finished = true;
}

} // namespace quillon::test
