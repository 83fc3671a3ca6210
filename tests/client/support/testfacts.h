#pragma once

// A computer for tests: the identifier's serial as set, every folder (settings,
// Documents, local data) one temporary folder.

#include <platform/machine/machinefacts.h>

#include <QString>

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
