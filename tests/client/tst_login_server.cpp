// Sign-in through the real login window against a real kolvar-server with a
// demo database: GirisDogrula checks the password and keeps the lockout.
#include "support/modalanswerer.h"
#include "support/realserver.h"
#include "support/testfacts.h"
#include "support/tinyweb.h"

#include <platform/connection/dsconnection.h>
#include <platform/machine/machinefacts.h>
#include <platform/style/style.h>
#include <platform/surec.h>
#include <server/adresler.h>
#include <server/proxim.h>
#include <signin/ayar.h>
#include <signin/girisformu.h>
#include <transfer/baglantiu.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kolvar;
using namespace kolvar::test;

namespace {

// Runs the server binary with these arguments for up to two minutes, merging stdout and stderr
// into output. Only a normal exit with code 0 counts as success; on a timeout output is left
// untouched.
bool runServer(const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KOLVAR_SERVER_BIN), args);
    if (!p.waitForFinished(120000))
        return false;
    *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Wrong passwords from `machine` until the server refuses unchecked.
bool lockOut(quint16 port, const QString &machine)
{
    DSConnection c;
    c.setHostName(QStringLiteral("127.0.0.1"));
    c.setPort(port);
    TServerMethods1Client proxy(&c, false);
    // At most twenty attempts; the first ServerError ends the loop and only the lock-out class
    // counts as success, so any other error, or no error at all, gives false.
    for (int i = 0; i < 20; ++i) {
        try {
            proxy.GirisDogrula(machine, QStringLiteral("BAYI"), QStringLiteral("YANLIS"));
        } catch (const ServerError &e) {
            return e.errorClass() == QLatin1String(SignInLockedErrorClass);
        }
    }
    return false;
}

} // namespace

class TestLoginServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void signIn_data();
    void signIn();

private:
    QTemporaryDir m_dir;
    TestFacts m_facts;
    // One server process and database shared by all rows; init clears its failed-attempt table
    // between rows.
    RealServer m_server;
    std::unique_ptr<TinyWeb> m_web;
    QList<int> m_ends;
};

void TestLoginServer::initTestCase()
{
    // Without the binary the whole case is skipped rather than failed.
    if (!QFileInfo::exists(QStringLiteral(KOLVAR_SERVER_BIN)))
        QSKIP("kolvar-server is not built");
    applySapphireKamri(*qApp);
    m_facts.root = m_dir.path();
    MachineFacts::install(&m_facts);
    setSurecBitirici([this](int code) { m_ends << code; });

    QString out;
    // On failure the collected server output becomes the failure message.
    QVERIFY2(m_server.start(&out, 50), qPrintable(out));
    // Registers machine id SRVTEST01 for user BAYI in the server's SQLite database, so rows using
    // that id are known and NOTREGISTERED is not.
    QVERIFY2(runServer({QStringLiteral("register-machine"), QStringLiteral("--db"),
                        QStringLiteral("sqlite://") + m_server.databasePath(), QStringLiteral("--machine-id"),
                        QStringLiteral("SRVTEST01"), QStringLiteral("--user"), QStringLiteral("BAYI")},
                       &out),
             qPrintable(out));
    m_web = std::make_unique<TinyWeb>();
    m_web->script({{200, "127.0.0.1"}});
    // The same web host answers the external address and hosts the request form.
    setAdresler({QStringLiteral("127.0.0.1"), m_server.port(), m_web->host(), m_web->host()});
}

void TestLoginServer::cleanupTestCase()
{
    m_server.stop();
    MachineFacts::install(nullptr);
}

void TestLoginServer::init()
{
    // Every row starts without settings and without counted failures (the
    // rows share the loopback address the throttle also counts).
    QFile::remove(AyarDosyasi());
    QVERIFY(m_server.exec(QStringLiteral("DELETE FROM giris_denemeleri")));
}

void TestLoginServer::signIn_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("lockedOut");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("requestForm");

    // Wrong and empty input all get the same message, so the reply never says which part was
    // wrong.
    const QStringList wrong{kKullaniciSifreHatali};
    // Typed in lower case but accepted, because the edit upper-cases it to BAYI.
    QTest::newRow("registered dealer, lower case typed") << "SRVTEST01"
                                                         << "bayi"
                                                         << "1234" << false << true << QStringList{} << false;
    QTest::newRow("wrong password") << "SRVTEST01"
                                    << "bayi"
                                    << "4321" << false << false << wrong << false;
    QTest::newRow("unknown computer") << "NOTREGISTERED"
                                      << "bayi"
                                      << "1234" << false << false << QStringList{} << true;
    QTest::newRow("empty name and password") << "SRVTEST01"
                                             << ""
                                             << "" << false << false << wrong << false;
    QTest::newRow("empty name") << "SRVTEST01"
                                << ""
                                << "1234" << false << false << wrong << false;
    QTest::newRow("empty password") << "SRVTEST01"
                                    << "bayi"
                                    << "" << false << false << wrong << false;
    // The wait, and nothing that tells whether the password was right.
    QTest::newRow("locked out, right password")
        << "SRVTEST01"
        << "bayi"
        << "1234" << true << false
        << QStringList{QStringLiteral("Çok fazla hatalı deneme. Lütfen 1 dakika sonra tekrar deneyin.")}
        << false;
    QTest::newRow("locked out, empty name and password")
        << "SRVTEST01"
        << ""
        << "" << true << false
        << QStringList{QStringLiteral("Çok fazla hatalı deneme. Lütfen 1 dakika sonra tekrar deneyin.")}
        << false;
}

void TestLoginServer::signIn()
{
    QFETCH(QString, machine);
    QFETCH(QString, typedName);
    QFETCH(QString, password);
    QFETCH(bool, lockedOut);
    QFETCH(bool, accepted);
    QFETCH(QStringList, messages);
    QFETCH(bool, requestForm);

    // Wrong passwords from the same machine build up the lock-out; init clears the count again
    // before the next row.
    if (lockedOut)
        QVERIFY(lockOut(m_server.port(), machine));
    m_ends.clear();
    // The machine id sent to the server is derived from this serial.
    m_facts.serial = machine;
    QString requestUrl;
    Tgirisform::setIstekFormuAcici([&](QWidget *, const QString &url) { requestUrl = url; });

    DSConnection bagc;
    bagc.setHostName(adresler().sunucu);
    bagc.setPort(adresler().port);
    TSonucBilgisi bilgi;
    Tgirisform form;
    form.bagim = &bagc;
    form.Bilgim = &bilgi;
    ModalAnswerer answerer;
    QSignalSpy rejected(&form, &Tgirisform::girisReddedildi);
    QSignalSpy finished(&form, &QDialog::finished);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.adi->clear();
    form.sifre->clear();
    QTest::keyClicks(form.adi, typedName);
    QTest::keyClicks(form.sifre, password);
    // The edit upper-cases what is typed, empty input staying empty.
    QCOMPARE(form.adi->text(), typedName.toUpper());
    // Enter refuses empty edits by itself; "Giriş" does not look at them.
    if (typedName.isEmpty() || password.isEmpty())
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    else
        QTest::keyClick(form.sifre, Qt::Key_Return);
    // Longer timeout than the fake-server rows, since a real server process answers.
    QTRY_VERIFY_WITH_TIMEOUT(rejected.count() + finished.count() > 0, 30000);

    QCOMPARE(answerer.texts(), messages);
    QCOMPARE(form.result() == QDialog::Accepted, accepted);
    // The request form URL ends with the unregistered machine id, and only that row opens it and
    // asks the process to end.
    QCOMPARE(requestUrl.endsWith(QStringLiteral("&id=") + machine), requestForm);
    QCOMPARE(m_ends, requestForm ? QList<int>{0} : QList<int>{});
    // The settings file exists exactly when sign-in was accepted.
    QCOMPARE(QFile::exists(AyarDosyasi()), accepted);
    if (accepted) {
        QCOMPARE(bilgi.ADI(), QStringLiteral("BAYI"));
        QVERIFY(bilgi.CARINO() != 0);
        QVERIFY(!bilgi.CariAdi().isEmpty());
        QVERIFY(!bilgi.Disip().isEmpty());
        QVERIFY(!bagc.sessionToken().isEmpty());
    } else {
        QVERIFY(bilgi.SIFRE().isEmpty()); // the stored password never comes back
        QVERIFY(bagc.sessionToken().isEmpty());
    }
    if (!rejected.isEmpty()) {
        QVERIFY(form.isVisible());
        QVERIFY(form.Button1->isEnabled());
        // After a refusal the form stays open, the button works again and focus returns to the
        // name edit.
        QCOMPARE(form.focusWidget(), form.adi);
    }
    // The hook is static and captures requestUrl by reference, so it is cleared before the row's
    // locals end.
    Tgirisform::setIstekFormuAcici({});
}

QTEST_MAIN(TestLoginServer)
#include "tst_login_server.moc"
