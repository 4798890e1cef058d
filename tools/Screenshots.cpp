// Renders the main window and each page of the settings dialog to PNG files, on a private
// temporary store holding example settings, so the user's own settings are never touched.
//
// Usage: quillon_screenshots <output folder>
#include "app/CMainFrame.h"
#include "app/QLApp.h"
#include "app/settings/CSettingsDlg.h"
#include "platform/Store.h"
#include "resources/Ids.h"
#include "settings/ConnectionSecurity.h"
#include "settings/LoginMethod.h"
#include "settings/SettingsStorage.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace quillon {
namespace {

struct ExampleFilter {
    const char* fieldName;
    const char* contents;
    FilterAction action;
    const char* target;
};

constexpr ExampleFilter kExampleFilters[] = {
    {"Subject", "invoice", FilterAction::CopyToDirectory, "/home/jane/mail/invoices/"},
    {"From", "offers@example.net", FilterAction::DeleteFromMailbox, ""},
    {"X-Priority", "1", FilterAction::ExecuteProgram, "/usr/bin/notify-send"},
    {"Content-Type", "multipart/mixed", FilterAction::Ignore, ""},
};

void StoreExampleSettings(const Store& store) {
    SettingsRecord record;
    SetText(record.host, "pop.example.com");
    SetText(record.userName, "jane");
    SetText(record.password, "example");
    SetText(record.saveDirectory, "/home/jane/mail/");
    int count = 0;
    for (const ExampleFilter& example : kExampleFilters) {
        FilterRule& rule = record.filters[count++];
        SetText(rule.fieldName, example.fieldName);
        SetText(rule.contents, example.contents);
        rule.action = static_cast<int32_t>(example.action);
        SetText(rule.target, example.target);
    }
    record.filterCount = count;
    record.port = kPop3sPort;
    SaveSettings(store, record);
    SaveConnectionSecurity(store, {SecurityMode::Pop3s, "/home/jane/.config/quillon/mail-ca.pem"});
    LoginSettings login;
    login.method = LoginMethod::OAuth2;
    login.provider.kind = OAuthProviderKind::Microsoft;
    login.provider.clientId = "00000000-0000-0000-0000-000000000000";
    login.provider = WithOAuthPreset(login.provider);
    SaveLoginSettings(store, login);
}

bool Save(QWidget* widget, const QDir& folder, const char* name) {
    const QString path = folder.filePath(QString::fromUtf8(name));
    const bool saved = widget->grab().save(path, "PNG");
    std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "could not write",
                 qPrintable(path));
    return saved;
}

constexpr const char* kPageFiles[] = {"settings-mailbox.png", "settings-directories.png",
                                      "settings-filter.png", "settings-advanced.png",
                                      "settings-security.png"};

// Runs inside the settings dialog's modal loop: one picture per tab, then Cancel. True when
// every picture was written.
bool GrabSettingsDialog(const QDir& folder) {
    auto* dlg = qobject_cast<CSettingsDlg*>(QApplication::activeModalWidget());
    if (!dlg) {
        return false;
    }
    bool ok = true;
    for (int page = 0; page < static_cast<int>(std::size(kPageFiles)); ++page) {
        dlg->SelectPage(page);
        ok = Save(dlg, folder, kPageFiles[page]) && ok;
    }
    dlg->OnCancel();
    return ok;
}

int Run(const QDir& folder, const Store& store) {
    StoreExampleSettings(store);
    QLAppOptions options;
    options.splashTime = std::chrono::milliseconds(0);
    QLApp app({"quillon"}, store, options);
    if (!app.InitInstance()) {
        return 1;
    }
    CMainFrame* frame = app.mainFrame();
    frame->SetStatusText("No new messages");
    const bool mainWindowSaved = Save(frame, folder, "main-window.png");
    // Stays false when the dialog never opens: the grab then never runs.
    bool dialogSaved = false;
    QTimer::singleShot(0, frame, [&] { dialogSaved = GrabSettingsDialog(folder); });
    frame->OnCommand(ID_OPTIONS);
    if (!dialogSaved) {
        std::fprintf(stderr, "the settings dialog was not rendered\n");
    }
    return mainWindowSaved && dialogSaved ? 0 : 1;
}

} // namespace
} // namespace quillon

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir storeFolder;
    if (!storeFolder.isValid()) {
        return 1;
    }
    const quillon::Store store(storeFolder.filePath("registry.sqlite3").toStdString(),
                               storeFolder.filePath("settings.key").toStdString());
    QApplication application(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        return 1;
    }
    return quillon::Run(folder, store);
}
