// Finding a dialog's controls by id and class: a control the template lacks, or one of another
// class, is reported and never handed back as null; every dialog of the program finds all of its
// controls.
#include "app/TemplateControls.h"
#include "app/CAboutDlg.h"
#include "app/CSplashDlg.h"
#include "app/CTipDlg.h"
#include "tests/app/ModalWatchdog.h"
#include "tests/app/SettingsDialogFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <set>

namespace quillon::test {
namespace {

struct LookupCase {
    const char* name;
    int templateId;
    std::function<QWidget*(const TemplateControls&)> find;
    std::string report; // everything written on standard error by building and finding
};

const LookupCase kLookupCases[] = {
    {"ControlOfAnotherPage", IDD_ADVANCED_PAGE,
     [](const TemplateControls& c) { return c.FindControl<QLineEdit>(IDC_MAILBOX_SERVER); },
     "quillon: dialog template 135: no control 1000 (wanted a QLineEdit)\n"},
    {"ControlOfAnotherClass", IDD_ADVANCED_PAGE,
     [](const TemplateControls& c) {
         return c.FindControl<QCheckBox>(IDC_ADVANCED_RESPONSE_TIMEOUT);
     },
     "quillon: dialog template 135: control 1015 is a QLineEdit, not a QCheckBox\n"},
    {"NoSuchTemplate", 199, [](const TemplateControls& c) { return c.FindControl<QLabel>(IDOK); },
     "quillon: dialog template 199 not found\n"
     "quillon: dialog template 199: no control 1 (wanted a QLabel)\n"},
};

TEST(TemplateControlsTest, AMissingControlIsReportedAndAHiddenPlaceholderStandsIn) {
    for (const LookupCase& c : kLookupCases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        TemplateControls controls(owner, c.templateId);
        testing::internal::CaptureStderr();
        controls.Build();
        QWidget* found = c.find(controls);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);

        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->parentWidget(), &owner);
        owner.show();
        EXPECT_FALSE(found->isVisible());
    }
}

// A number used twice in one template would hand both look-ups the first control.
TEST(TemplateControlsTest, EachTemplateNumbersItsControlsOnce) {
    for (const auto templates : {SettingsDialogTemplates(), ShellDialogTemplates()}) {
        for (const DialogTemplate& dialogTemplate : templates) {
            std::set<int> ids;
            for (const ControlTemplate& control : dialogTemplate.controls) {
                EXPECT_TRUE(control.id == kNoControlId || ids.insert(control.id).second)
                    << "template " << dialogTemplate.id << " control " << control.id;
            }
        }
    }
}

using EveryDialogTest = SettingsDialogTest;

TEST_F(EveryDialogTest, FindsAllItsControlsWithoutAReport) {
    testing::internal::CaptureStderr();
    RunDialog([](CSettingsDlg&) {});
    {
        const ExpectModal expected(CAboutDlg::staticMetaObject);
        CAboutDlg about;
        QTimer::singleShot(0, &about, &QDialog::reject);
        about.DoModal();
    }
    {
        const ExpectModal expected(CTipDlg::staticMetaObject);
        CTipDlg tip(store);
        QTimer::singleShot(0, &tip, &QDialog::reject);
        tip.DoModal();
    }
    {
        QWidget owner;
        const CSplashDlg splash(&owner);
    }
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written.find("quillon: dialog template"), std::string::npos) << written;
}

} // namespace
} // namespace quillon::test
