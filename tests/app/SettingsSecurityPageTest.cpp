#include "app/FileDialog.h"
#include "tests/app/SettingsDialogFixture.h"
#include "tests/support/StoreContents.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quillon::test {
namespace {

const QString kPortMessage = "The Port must be between 1 and 65535.";
const QString kCertificatesMessage =
    "No certificate can be read from the Certificate File. Choose a file of certificates in PEM "
    "format, or leave the field empty to trust the system's certificate authorities.";

class SecurityPageTest : public SettingsDialogTest {
protected:
    static QComboBox* Mode(CSettingsPage& page) {
        return ControlOf<QComboBox>(page, IDC_SECURITY_MODE);
    }
    static QLineEdit* Port(CSettingsPage& page) {
        return ControlOf<QLineEdit>(page, IDC_SECURITY_PORT);
    }
    static QLineEdit* Certificates(CSettingsPage& page) {
        return ControlOf<QLineEdit>(page, IDC_SECURITY_CERTIFICATES);
    }
    static QString Explanation(CSettingsPage& page) {
        return ControlOf<QLabel>(page, IDC_SECURITY_EXPLANATION)->text();
    }

    TempDir files;
};

TEST_F(SecurityPageTest, ShowsTheModeThePortAndTheTrustedFile) {
    doc.Security() = {SecurityMode::Stls, "/etc/quillon/ca.pem"};
    doc.Settings().port = 2110;
    RunDialog([&](CSettingsDlg& dlg) {
        CSettingsPage& page = *dlg.page(kSecuritySlot);
        QComboBox* mode = Mode(page);
        ASSERT_EQ(mode->count(), 3);
        EXPECT_EQ(mode->itemText(0), "None (plain POP3)");
        EXPECT_EQ(mode->itemText(1), "STLS (TLS after connecting)");
        EXPECT_EQ(mode->itemText(2), "POP3S (TLS from the start)");
        EXPECT_EQ(mode->currentIndex(), 1);
        EXPECT_EQ(Port(page)->text(), "2110");
        EXPECT_EQ(Certificates(page)->text(), "/etc/quillon/ca.pem");
        EXPECT_EQ(Certificates(page)->maxLength(), 4095);
        EXPECT_TRUE(Explanation(page).contains("STLS")) << Explanation(page).toStdString();
    });
}

// Only the usual port of the other kind moves; a port of the user's own stays. The line below
// the port follows the choice.
TEST_F(SecurityPageTest, ChoosingAModeProposesItsUsualPort) {
    struct Case {
        QString port;
        int mode;
        QString proposed;
    };
    const Case cases[] = {
        {"110", 2, "995"}, {"995", 0, "110"},   {"995", 1, "110"},
        {"110", 1, "110"}, {"1234", 2, "1234"},
    };
    RunDialog([&](CSettingsDlg& dlg) {
        CSettingsPage& page = *dlg.page(kSecuritySlot);
        QStringList explanations;
        for (const Case& c : cases) {
            Mode(page)->setCurrentIndex(c.mode == 0 ? 1 : 0); // from another mode
            Port(page)->setText(c.port);
            Mode(page)->setCurrentIndex(c.mode);
            EXPECT_EQ(Port(page)->text(), c.proposed) << c.port.toStdString() << " " << c.mode;
            explanations.append(Explanation(page));
        }
        EXPECT_NE(explanations[0], explanations[1]); // POP3S and none say different things
        EXPECT_NE(explanations[1], explanations[2]);
    });
}

// The port is checked first; a refusal writes none of the page's values.
TEST_F(SecurityPageTest, AcceptsAPortAndACertificateFileThatCanBeUsed) {
    const TestCertificates& certificates = TestCertificates::Get();
    ASSERT_EQ(certificates.problem, "");
    const std::string notPem = files.File("notes.pem");
    ASSERT_TRUE(WriteFileBytes(notPem, "not a certificate\n"));
    struct Case {
        QString port;
        std::string certificates;
        QString message; // empty: accepted
    };
    const Case cases[] = {
        {"1", "", ""},
        {"65535", certificates.caFile, ""},
        {"995", "", ""},
        {"0", "", kPortMessage},
        {"65536", "", kPortMessage},
        {"", "", kPortMessage},
        {"0", notPem, kPortMessage},
        {"995", notPem, kCertificatesMessage},
        {"995", files.File("missing.pem"), kCertificatesMessage},
        {"995", files.path(), kCertificatesMessage},
    };
    for (const Case& c : cases) {
        doc.Security() = {SecurityMode::None, ""};
        doc.Settings().port = 110;
        messages.clear();
        const int result = ApplyPage(kSecuritySlot, [&](CSettingsPage& page) {
            Mode(page)->setCurrentIndex(2);
            Port(page)->setText(c.port);
            Certificates(page)->setText(QString::fromStdString(c.certificates));
        });
        const std::string label = c.port.toStdString() + " " + c.certificates;
        if (c.message.isEmpty()) {
            EXPECT_EQ(result, IDOK) << label;
            EXPECT_TRUE(messages.empty()) << label;
            EXPECT_EQ(doc.Settings().port, c.port.toInt()) << label;
            EXPECT_EQ(doc.Security().mode, SecurityMode::Pop3s) << label;
            EXPECT_EQ(doc.Security().trustedCertificates, c.certificates) << label;
            continue;
        }
        EXPECT_EQ(result, IDCANCEL) << label;
        ASSERT_EQ(messages.size(), 1u) << label;
        EXPECT_EQ(messages[0].text, c.message) << label;
        EXPECT_EQ(messages[0].title, "Quillon Settings");
        EXPECT_EQ(messages[0].type, 0x10u);
        EXPECT_EQ(doc.Settings().port, 110) << label;
        EXPECT_EQ(doc.Security().mode, SecurityMode::None) << label;
    }
}

// OK stores the record once and the security values beside it; a later start loads them.
TEST_F(SecurityPageTest, OkStoresTheValuesBesideTheRecord) {
    const ValueWriteLog writes(store.registryPath());
    RunDialog([&](CSettingsDlg& dlg) {
        CSettingsPage& page = *dlg.page(kSecuritySlot);
        Mode(page)->setCurrentIndex(2);
        Certificates(page)->setText(QString::fromStdString(TestCertificates::Get().caFile));
        dlg.OnOK();
    });
    EXPECT_EQ(writes.Count("Settings00"), 1);
    EXPECT_EQ(StoredSettings(store).port, 995);
    const QLDoc later(clock, store);
    EXPECT_EQ(later.Security().mode, SecurityMode::Pop3s);
    EXPECT_EQ(later.Security().trustedCertificates, TestCertificates::Get().caFile);
    EXPECT_EQ(later.Settings().port, 995);
}

// "Browse..." asks through the replaceable file dialog, from the file named so far; a cancelled
// dialog leaves the field.
TEST_F(SecurityPageTest, BrowseFillsInTheChosenFile) {
    std::vector<FileDialogRequest> requests;
    QString answer = "/home/jane/ca.pem";
    SetFileDialogFunction([&](const FileDialogRequest& request) {
        requests.push_back(request);
        return answer;
    });
    RunDialog([&](CSettingsDlg& dlg) {
        CSettingsPage& page = *dlg.page(kSecuritySlot);
        QPushButton* browse = ControlOf<QPushButton>(page, IDC_SECURITY_BROWSE);
        EXPECT_EQ(browse->text(), "&Browse...");
        browse->click();
        EXPECT_EQ(Certificates(page)->text(), "/home/jane/ca.pem");
        answer.clear();
        browse->click();
        EXPECT_EQ(Certificates(page)->text(), "/home/jane/ca.pem");
    });
    SetFileDialogFunction({});
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].title, "Trusted Certificates");
    EXPECT_EQ(requests[0].filter, "Certificates (*.pem *.crt);;All files (*)");
    EXPECT_EQ(requests[1].startPath, "/home/jane/ca.pem");
    EXPECT_NE(requests[0].owner, nullptr);
}

} // namespace
} // namespace quillon::test
