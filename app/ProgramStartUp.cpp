#include "app/ProgramStartUp.h"

#include "resources/Version.h"
#include "session/QLCommandLineInfo.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

namespace quillon {

void SetApplicationIdentity() {
    QCoreApplication::setApplicationName(QString::fromUtf8(kApplicationName));
    QCoreApplication::setOrganizationName(QString::fromUtf8(kOrganizationName));
    QCoreApplication::setOrganizationDomain(QString::fromUtf8(kOrganizationDomain));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kVersion));
}

std::optional<Store> ChosenStore(const QLCommandLineInfo& info) {
    return info.optProfile ? Store::ForProfile(*info.optProfile) : Store::FromEnvironment();
}

int EndEarly(const EarlyEnd& end) {
    std::fputs(end.standardOutput.c_str(), stdout);
    std::fputs(end.standardError.c_str(), stderr);
    return end.exitStatus;
}

} // namespace quillon
