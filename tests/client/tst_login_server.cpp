// Sign-in through the real login window against a real kolvar-server with a
// demo database: GirisDogrula checks the password and keeps the lockout.
#include "support/modalanswerer.h"
#include "support/realserver.h"
#include "support/testfacts.h"
#include "support/tinyweb.h"

#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/machine/machinefacts.h>
#include <platform/style/style.h>
#include <platform/surec.h>
#include <salesrep/seccariu.h>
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
#include <QTimer>
#include <QToolButton>

using namespace kolvar;
using namespace kolvar::test;

namespace {

// A login window over a connection to the test server.
struct Giris {
    DSConnection bagc;
    TSonucBilgisi bilgi;
    Tgirisform form;
    Giris()
    {
        bagc.setHostName(adresler().sunucu);
        bagc.setPort(adresler().port);
        form.bagim = &bagc;
        form.Bilgim = &bilgi;
    }
};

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
    void representativeChoosesCustomer_data();
    void representativeChoosesCustomer();

private:
    QTemporaryDir m_dir;
    TestFacts m_facts;
    RealServer m_server;
    std::unique_ptr<TinyWeb> m_web;
    QList<int> m_ends;
};

void TestLoginServer::initTestCase()
{
    if (!QFileInfo::exists(QStringLiteral(KOLVAR_SERVER_BIN)))
        QSKIP("kolvar-server is not built");
    applySapphireKamri(*qApp);
    m_facts.root = m_dir.path();
    MachineFacts::install(&m_facts);
    setSurecBitirici([this](int code) { m_ends << code; });

    QString out;
    QVERIFY2(m_server.start(&out, 50), qPrintable(out));
    QVERIFY2(runServer({QStringLiteral("register-machine"), QStringLiteral("--db"),
                        QStringLiteral("sqlite://") + m_server.databasePath(), QStringLiteral("--machine-id"),
                        QStringLiteral("SRVTEST01"), QStringLiteral("--user"), QStringLiteral("BAYI")},
                       &out),
             qPrintable(out));
    QVERIFY2(runServer({QStringLiteral("register-machine"), QStringLiteral("--db"),
                        QStringLiteral("sqlite://") + m_server.databasePath(), QStringLiteral("--machine-id"),
                        QStringLiteral("SRVTEST02"), QStringLiteral("--user"), QStringLiteral("TEMSILCI")},
                       &out),
             qPrintable(out));
    m_web = std::make_unique<TinyWeb>();
    m_web->script({{200, "127.0.0.1"}});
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

    const QStringList wrong{kKullaniciSifreHatali};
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

    if (lockedOut)
        QVERIFY(lockOut(m_server.port(), machine));
    m_ends.clear();
    m_facts.serial = machine;
    QString requestUrl;
    Tgirisform::setIstekFormuAcici([&](QWidget *, const QString &url) { requestUrl = url; });

    Giris g;
    DSConnection &bagc = g.bagc;
    TSonucBilgisi &bilgi = g.bilgi;
    Tgirisform &form = g.form;
    ModalAnswerer answerer;
    QSignalSpy rejected(&form, &Tgirisform::girisReddedildi);
    QSignalSpy finished(&form, &QDialog::finished);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.adi->clear();
    form.sifre->clear();
    QTest::keyClicks(form.adi, typedName);
    QTest::keyClicks(form.sifre, password);
    QCOMPARE(form.adi->text(), typedName.toUpper());
    // Enter refuses empty edits by itself; "Giriş" does not look at them.
    if (typedName.isEmpty() || password.isEmpty())
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    else
        QTest::keyClick(form.sifre, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(rejected.count() + finished.count() > 0, 30000);

    QCOMPARE(answerer.texts(), messages);
    QCOMPARE(form.result() == QDialog::Accepted, accepted);
    QCOMPARE(requestUrl.endsWith(QStringLiteral("&id=") + machine), requestForm);
    QCOMPARE(m_ends, requestForm ? QList<int>{0} : QList<int>{});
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
        QCOMPARE(form.focusWidget(), form.adi);
    }
    Tgirisform::setIstekFormuAcici({});
}

void TestLoginServer::representativeChoosesCustomer_data()
{
    QTest::addColumn<QString>("how"); // how the customer selection is left
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Seç") << "Seç" << true;
    QTest::newRow("Vazgeç") << "Vazgeç" << false;
    QTest::newRow("close button") << "close" << false;
}

// A representative's sign-in opens the customer selection with its
// counters; only a choice lets the program go on.
void TestLoginServer::representativeChoosesCustomer()
{
    QFETCH(QString, how);
    QFETCH(bool, accepted);
    m_ends.clear();
    m_facts.serial = QStringLiteral("SRVTEST02");
    Giris g;
    TSonucBilgisi &bilgi = g.bilgi;
    Tgirisform &form = g.form;
    QSignalSpy finished(&form, &QDialog::finished);
    QString counter, chosen;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *w = qobject_cast<Tseccari *>(QApplication::activeModalWidget());
        if (!w || !counter.isNull())
            return;
        counter = w->alinditus->text();
        w->CarileriAra();
        chosen = w->CARILER->value(0, w->CARILER->fieldIndex(u"CARIADI")).toString();
        if (how == u"Seç")
            w->Button1->click();
        else if (how == u"Vazgeç")
            w->Button2->click();
        else
            w->reject();
    });
    watch.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.adi->setText(QStringLiteral("TEMSILCI"));
    form.sifre->setText(QStringLiteral("1234"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() > 0, 30000);
    const qint64 alindi =
        m_server
            .scalar(QStringLiteral("SELECT COUNT(*) FROM siparisler o JOIN cariler c ON c.carino "
                                   "= o.carino WHERE o.durum = 0 AND c.satici_no = 1"))
            .toLongLong();
    QCOMPARE(counter, QString::number(alindi));
    QCOMPARE(form.result() == QDialog::Accepted, accepted);
    // The end comes at once (a test's ender returns, so the login's own end
    // may follow).
    QCOMPARE(m_ends.isEmpty(), accepted);
    QCOMPARE(m_ends.value(0, 0), 0);
    if (accepted) {
        QCOMPARE(bilgi.CariAdi(), chosen);
        QVERIFY(bilgi.CARINO() > 0);
        QCOMPARE(bilgi.ADI(), QStringLiteral("TEMSILCI"));
    }
}

QTEST_MAIN(TestLoginServer)
#include "tst_login_server.moc"
