#pragma once

// The fixture of the window suites that talk to a receiver: the windows' suite with the receiver's settings
// read from a folder of the suite's own (they are read when the windows are made), a log and Hamlib's dummy
// receiver (rigctld -m 1) that each test makes as it needs them, and following and the scan stopped after
// each test, so that the next starts with the receiver idle.

#include "control.h"
#include "guitest.h"
#include "rigtest.h"

#include <QAction>
#include <QTemporaryDir>
#include <memory>

namespace guitest {

class ReceiverSuite : public WindowSuite {
    Q_OBJECT

protected slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        WindowSuite::initTestCase();
    }
    void cleanup()
    {
        if (mainWindow()->followAction->isChecked())
            mainWindow()->followAction->trigger();
        QTRY_VERIFY(!windows().receiver().isFollowing());
        if (mainWindow()->scanAction->isChecked())
            mainWindow()->scanAction->trigger();
        QTRY_VERIFY(!windows().receiver().isScanning());
        WindowSuite::cleanup();
        m_log.reset();
        m_rig.reset();
        m_keys.clear();
    }

protected:
    // The program talks to a rigctld of the test's own.
    void useRigctld()
    {
        m_rig = std::make_unique<rigtest::Rigctld>();
        receiver::Settings s;
        s.address = m_rig->address();
        windows().receiver().setSettings(s);
    }
    qint64 currentKey() { return mainWindow()->listQuery->field(testutil::u("k")).asInteger(); }

    QTemporaryDir m_config;
    std::unique_ptr<Log> m_log;
    std::unique_ptr<rigtest::Rigctld> m_rig;
    QList<qint64> m_keys;
};

} // namespace guitest
