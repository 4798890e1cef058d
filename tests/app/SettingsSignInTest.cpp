// The Security page's sign-in part: the method and the mechanism, the password command, the
// provider whose presets fill in (and hold) the endpoints, what OK refuses, and "Sign in..."
// against the test provider with the scripted browser in place of the system's.
#include "app/Browser.h"
#include "platform/RegistryStore.h"
#include "settings/SecretValue.h"
#include "tests/app/SettingsDialogFixture.h"
#include "tests/support/EventPump.h"
#include "tests/support/OidcProvider.h"
#include "tests/support/ScriptedBrowser.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quillon::test {
namespace {

class SignInPageTest : public SettingsDialogTest {
protected:
    static QComboBox* Combo(CSettingsPage& page, int id) { return ControlOf<QComboBox>(page, id); }
    static QLineEdit* Edit(CSettingsPage& page, int id) { return ControlOf<QLineEdit>(page, id); }
};

TEST_F(SignInPageTest, ShowsTheLoginAndEnablesWhatTheMethodUses) {
    doc.Login().method = LoginMethod::Sasl;
    doc.Login().saslMechanism = "CRAM-MD5";
    doc.Login().passwordCommand = "pass show mail";
    RunDialog([&](CSettingsDlg& dlg) {
        CSettingsPage& page = *dlg.page(kSecuritySlot);
        QComboBox* method = Combo(page, IDC_SECURITY_SIGN_IN);
        ASSERT_EQ(method->count(), 5);
        EXPECT_EQ(method->currentIndex(), 3);
        EXPECT_EQ(Combo(page, IDC_SECURITY_MECHANISM)->currentText(), "CRAM-MD5");
        EXPECT_TRUE(Combo(page, IDC_SECURITY_MECHANISM)->isEnabled());
        EXPECT_EQ(Edit(page, IDC_SECURITY_PASSWORD_COMMAND)->text(), "pass show mail");
        EXPECT_FALSE(Combo(page, IDC_SECURITY_PROVIDER)->isEnabled());
        EXPECT_FALSE(ControlOf<QPushButton>(page, IDC_SECURITY_SIGN_IN_NOW)->isEnabled());

        method->setCurrentIndex(4); // OAuth 2.0
        EXPECT_FALSE(Combo(page, IDC_SECURITY_MECHANISM)->isEnabled());
        EXPECT_TRUE(Combo(page, IDC_SECURITY_PROVIDER)->isEnabled());
        EXPECT_TRUE(Edit(page, IDC_SECURITY_CLIENT_ID)->isEnabled());
        EXPECT_EQ(Edit(page, IDC_SECURITY_CLIENT_SECRET)->echoMode(), QLineEdit::Password);
    });
}

// A preset fills in its endpoints and scope and holds them; "Other" leaves them to the user.
TEST_F(SignInPageTest, APresetFillsTheEndpointsAndOtherLetsThemBeTyped) {
    doc.Login().method = LoginMethod::OAuth2;
    doc.Security() = {SecurityMode::Pop3s, ""};
    ApplyPage(kSecuritySlot, [&](CSettingsPage& page) {
        Combo(page, IDC_SECURITY_PROVIDER)->setCurrentIndex(1); // Google
        EXPECT_EQ(Edit(page, IDC_SECURITY_SCOPE)->text(), "https://mail.google.com/");
        EXPECT_TRUE(Edit(page, IDC_SECURITY_TOKEN_URL)->isReadOnly());
        Combo(page, IDC_SECURITY_PROVIDER)->setCurrentIndex(0); // Microsoft
        EXPECT_EQ(Edit(page, IDC_SECURITY_SCOPE)->text(),
                  "https://outlook.office.com/POP.AccessAsUser.All offline_access");
        Combo(page, IDC_SECURITY_PROVIDER)->setCurrentIndex(2); // Other, from what is shown
        EXPECT_FALSE(Edit(page, IDC_SECURITY_TOKEN_URL)->isReadOnly());
        Edit(page, IDC_SECURITY_TOKEN_URL)->setText("https://id.example.org/token");
        Edit(page, IDC_SECURITY_CLIENT_ID)->setText(" quillon-client ");
    });
    const OAuthProvider& provider = doc.Login().provider;
    EXPECT_EQ(provider.kind, OAuthProviderKind::Other);
    EXPECT_EQ(provider.tokenUrl, "https://id.example.org/token");
    EXPECT_EQ(provider.clientId, "quillon-client");
    EXPECT_EQ(provider.scope, "https://outlook.office.com/POP.AccessAsUser.All offline_access");

    const QLDoc later(clock, store);
    EXPECT_EQ(later.Login().method, LoginMethod::OAuth2);
    EXPECT_EQ(later.Login().provider.tokenUrl, "https://id.example.org/token");
    EXPECT_EQ(OpenProgramKey(store).QueryValue("OAuth2Provider")->data, "other");
}

TEST_F(SignInPageTest, RefusesOAuthWithoutTlsAndAnEndpointInTheClear) {
    struct Case {
        int security;
        const char* tokenUrl;
        QString message; // empty: accepted
    };
    const Case cases[] = {
        {0, "https://id.example.org/token",
         "OAuth 2.0 is used over TLS only: choose STLS or POP3S as the Security."},
        {2, "http://id.example.org/token", "The Token URL must begin with https://."},
        {1, "http://127.0.0.1:8080/token", ""},
        {2, "https://id.example.org/token", ""},
    };
    for (const Case& c : cases) {
        doc.Login() = {};
        messages.clear();
        ApplyPage(kSecuritySlot, [&](CSettingsPage& page) {
            Combo(page, IDC_SECURITY_MODE)->setCurrentIndex(c.security);
            Combo(page, IDC_SECURITY_SIGN_IN)->setCurrentIndex(4);
            Combo(page, IDC_SECURITY_PROVIDER)->setCurrentIndex(2);
            Edit(page, IDC_SECURITY_TOKEN_URL)->setText(c.tokenUrl);
        });
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.empty()) << c.tokenUrl;
            EXPECT_EQ(doc.Login().method, LoginMethod::OAuth2) << c.tokenUrl;
        } else {
            ASSERT_EQ(messages.size(), 1u) << c.tokenUrl;
            EXPECT_EQ(messages[0].text, c.message);
            EXPECT_EQ(doc.Login().method, LoginMethod::UserPass) << c.tokenUrl;
        }
    }
}

class OAuthSignInPageTest : public SignInPageTest {};

// "Sign in..." signs in with the fields as shown, before OK, and keeps the refresh token.
TEST_F(OAuthSignInPageTest, SignsInWithTheFieldsAndKeepsTheRefreshToken) {
    OidcProvider provider;
    const std::string problem = provider.Start();
    ASSERT_TRUE(problem.empty()) << problem;
    ScriptedBrowser browser("jane");
    SetBrowserFunction([&](const std::string& url) { return browser.Open(url); });
    doc.Security() = {SecurityMode::Stls, ""};
    doc.Login().method = LoginMethod::OAuth2;
    QString state;
    RunDialog([&](CSettingsDlg& dlg) {
        CSettingsPage& page = *dlg.page(kSecuritySlot);
        const OAuthProvider settings = provider.Settings();
        Combo(page, IDC_SECURITY_PROVIDER)->setCurrentIndex(2);
        Edit(page, IDC_SECURITY_CLIENT_ID)->setText(QString::fromStdString(settings.clientId));
        Edit(page, IDC_SECURITY_AUTHORIZATION_URL)
            ->setText(QString::fromStdString(settings.authorizationUrl));
        Edit(page, IDC_SECURITY_TOKEN_URL)->setText(QString::fromStdString(settings.tokenUrl));
        Edit(page, IDC_SECURITY_SCOPE)->setText(QString::fromStdString(settings.scope));
        QPushButton* signIn = ControlOf<QPushButton>(page, IDC_SECURITY_SIGN_IN_NOW);
        signIn->click();
        EXPECT_FALSE(signIn->isEnabled());
        QLabel* label = ControlOf<QLabel>(page, IDC_SECURITY_SIGN_IN_STATE);
        EXPECT_TRUE(PumpUntil([&] { return signIn->isEnabled(); }));
        state = label->text();
    });
    SetBrowserFunction({});
    EXPECT_EQ(state, "Signed in: the checks use this sign-in.");
    EXPECT_EQ(browser.problem(), "");
    std::string token;
    static_cast<void>(LoadSecretValue(store, kRefreshTokenValueName, token));
    EXPECT_FALSE(token.empty());
}

} // namespace
} // namespace quillon::test
