/*
 * Drives the sqlite3 shell through its standard input and output: the constructor opens the
 * transaction and waits for a marker word, and closing the input ends it.
 */
#include "tests/support/ForeignStoreLock.h"

#include "tests/support/EventPump.h"

#include <QStringList>

namespace quillon::test {

ForeignStoreLock::ForeignStoreLock(const std::string& path) {
    m_shell.start(QStringLiteral("sqlite3"), QStringList{QString::fromStdString(path)});
    if (!m_shell.waitForStarted(10000)) {
        return;
    }
    m_shell.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
    m_held = PumpUntil([this] {
        m_shell.waitForReadyRead(10);
        // Peeking consumes nothing, so a marker that arrives in two parts is still found.
        return m_shell.peek(64).contains("locked") || m_shell.state() == QProcess::NotRunning;
    });
    // The wait also ends when the shell exits, which must not count as held.
    m_held = m_held && m_shell.state() == QProcess::Running;
}

ForeignStoreLock::~ForeignStoreLock() {
    Release();
}

void ForeignStoreLock::Release() {
    if (m_shell.state() != QProcess::NotRunning) {
        m_shell.closeWriteChannel(); // the shell ends, and its transaction with it
        if (!m_shell.waitForFinished(10000)) {
            m_shell.kill();
            m_shell.waitForFinished(10000);
        }
    }
    m_held = false;
}

} // namespace quillon::test
