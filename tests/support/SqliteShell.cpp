#include "tests/support/SqliteShell.h"

#include <QProcess>
#include <QStringList>

namespace quillon::test {

std::string RunSqlite(const std::string& path, const std::string& command) {
    QProcess sqlite;
    sqlite.start("sqlite3", QStringList{"-batch", QString::fromStdString(path),
                                        QString::fromStdString(command)});
    if (!sqlite.waitForFinished(60'000) || sqlite.exitCode() != 0) {
        return "(sqlite3 failed: " + sqlite.readAllStandardError().toStdString() + ")";
    }
    return sqlite.readAllStandardOutput().toStdString();
}

} // namespace quillon::test
