// A document on a private store, a settings dialog run modally around a test script, and the
// message boxes the pages show, captured instead of shown.
#pragma once

#include "app/MessageBox.h"
#include "app/settings/CSettingsDlg.h"
#include "app/settings/CSettingsPage.h"
#include "platform/RegistryStore.h"
#include "resources/Ids.h"
#include "session/QLDoc.h"
#include "settings/SettingsStorage.h"
#include "tests/app/ModalWatchdog.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempStore.h"
#include "tests/support/ValueWriteLog.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

enum PageSlot {
    kMailboxSlot = 0,
    kDirectoriesSlot = 1,
    kFilterSlot = 2,
    kAdvancedSlot = 3,
    kSecuritySlot = 4,
};

class SettingsDialogTest : public testing::Test {
public:
    // `keyring` keeps the secrets the dialog moves; none: the system keyring.
    explicit SettingsDialogTest(Keyring* keyring = nullptr) : doc(clock, store, keyring) {
        SetMessageBoxFunction([this](const MessageBoxRequest& request) {
            messages.push_back(request);
            return 1;
        });
        // A user name makes the Mailbox page acceptable as it opens, so OK reaches every page.
        SetText(doc.Settings().userName, "jane");
        SaveSettings(store, doc.Settings());
        storedBefore = StoredBytes();
        recordBefore = doc.Settings();
    }
    ~SettingsDialogTest() override { SetMessageBoxFunction({}); }

    // Opens the dialog on the document and runs `script` inside its modal loop; a dialog the
    // script leaves open is then cancelled. Returns what DoModal returned.
    int RunDialog(const std::function<void(CSettingsDlg&)>& script) {
        const ExpectModal expected(CSettingsDlg::staticMetaObject);
        CSettingsDlg dlg(nullptr);
        dlg.SetDocument(&doc);
        bool ran = false;
        QTimer::singleShot(0, &dlg, [&] {
            script(dlg);
            ran = true;
            if (dlg.isVisible()) {
                dlg.OnCancel();
            }
        });
        const int result = dlg.DoModal();
        EXPECT_TRUE(ran);
        return result;
    }

    // Runs `script` on the page in `slot` and then presses OK; returns DoModal's result.
    int ApplyPage(int slot, const std::function<void(CSettingsPage&)>& script) {
        return RunDialog([&](CSettingsDlg& dlg) {
            script(*dlg.page(slot));
            dlg.OnOK();
        });
    }

    template <class Control> static Control* ControlOf(CSettingsPage& page, int id) {
        auto* control = page.findChild<Control*>(QStringLiteral("control%1").arg(id));
        EXPECT_NE(control, nullptr) << "control " << id;
        return control;
    }

    std::optional<std::string> StoredBytes() const {
        RegistryKey key = OpenProgramKey(store);
        const std::optional<RegistryValue> value = key.QueryValue("Settings00");
        return value ? std::optional<std::string>(value->data) : std::nullopt;
    }

    SettingsRecord StoredRecord() const {
        SettingsRecord record;
        LoadSettings(store, record);
        return record;
    }

    static bool SameBytes(const SettingsRecord& a, const SettingsRecord& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    TempStore store;
    ManualClock clock;
    QLDoc doc;
    std::vector<MessageBoxRequest> messages;
    std::optional<std::string> storedBefore;
    SettingsRecord recordBefore;
};

} // namespace quillon::test
