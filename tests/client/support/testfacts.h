#pragma once

// A computer for the sign-in tests: its disk serial (and so its identifier)
// chosen by the test, its folders in a temporary folder, no browser.

#include <platform/machine/machinefacts.h>

namespace kolvar::test {

struct TestFacts : MachineFacts {
    QString root;
    QString serial;
    QString name = QStringLiteral("SRVTEST");
    QString diskSerial() const override { return serial; }
    QList<QByteArray> adapterAddresses() const override { return {}; }
    QString computerName() const override { return name; }
    QString userName() const override { return QStringLiteral("tester"); }
    QString localIPv4() const override { return QStringLiteral("127.0.0.1"); }
    QString configFolder() const override { return root; }
    QString documentsFolder() const override { return root; }
    QString localDataFolder() const override { return root; }
    QString findProgram(const QString &) const override { return {}; }
};

} // namespace kolvar::test
