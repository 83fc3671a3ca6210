// The "Sanal Pos" tab against a real server: the balance asked for on every
// showing, the payment page opened in the browser found on the PATH.
#include "support/dialogrecorder.h"
#include "support/realserver.h"

#include <app/unit1.h>
#include <mail/sanalpos.h>
#include <platform/connection/dsconnection.h>
#include <platform/dialogs/mesajver.h>
#include <platform/style/style.h>
#include <server/adresler.h>
#include <server/baglanti.h>
#include <server/proxim.h>
#include <transfer/baglantiu.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace kolvar;
using namespace kolvar::test;

// Each case gets a fresh main form signed in as BAYI and a PATH holding only the browser scripts
// that case installs. The original PATH is saved once and restored at the end.
class TestSanalPos : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void adres_data();
    void adres();
    void tarayici_data();
    void tarayici();
    void bakiyeYok();

private:
    // A browser stand-in named `name` on a PATH of its own: it writes its
    // arguments, one a line, to `kayit` (appending, one block per start).
    void tarayiciKur(const QString &name);
    QStringList kayittakiler();
    QString bakiye(qint64 carino);

    RealServer m_server;
    // A temporary directory that serves as the entire PATH; it holds the browser scripts and the
    // kayit log they append to.
    QTemporaryDir m_bin;
    // PATH as it was before the first case changed it.
    QByteArray m_path;
    TForm1 *m_form = nullptr;
};

void TestSanalPos::initTestCase()
{
    applySapphireKamri(*qApp);
    setRetryPause([](int) {});
    // Saved before init replaces PATH with m_bin.
    m_path = qgetenv("PATH");
    QString error;
    QVERIFY2(m_server.start(&error, 50), qPrintable(error));
}

void TestSanalPos::cleanupTestCase()
{
    // Puts the saved PATH back once all cases have run.
    qputenv("PATH", m_path);
}

void TestSanalPos::init()
{
    // The previous case's form is deleted first, so each case starts from a newly signed-in form;
    // at the first case m_form is null and delete does nothing.
    delete m_form;
    m_form = new TForm1;
    QString error;
    QVERIFY2(m_server.signIn(*m_form, QStringLiteral("BAYI"), &error), qPrintable(error));
    // The directory is emptied and recreated, so the scripts and kayit log of the previous case
    // are gone.
    QDir(m_bin.path()).removeRecursively();
    QDir().mkpath(m_bin.path());
    // PATH is this directory alone, so only a script the case installed can be found as a browser.
    qputenv("PATH", QFile::encodeName(m_bin.path()));
    // Resets the payment root at the start of each case, since adres sets one of its own.
    setOdemeKoku({});
}

void TestSanalPos::tarayiciKur(const QString &name)
{
    QFile f(m_bin.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Each argument is appended as its own line, then a line "--" closes the block. Counting "--"
    // lines therefore counts starts; for example, two starts with two arguments each give six
    // lines.
    f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
            QFile::encodeName(m_bin.filePath("kayit")) + "'; done\nprintf -- '--\\n' >> '" +
            QFile::encodeName(m_bin.filePath("kayit")) + "'\n");
    f.close();
    // The owner-execute bit lets the script run when it is found on PATH.
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList TestSanalPos::kayittakiler()
{
    QFile f(m_bin.filePath(QStringLiteral("kayit")));
    // No log yet, meaning no browser has started, gives an empty list.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Empty lines are dropped, so the list holds only arguments and "--" markers.
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Asks the server for the balance directly over the form's connection, so the expected address is
// built without going through the tab.
QString TestSanalPos::bakiye(qint64 carino)
{
    DSConnection &bagc = *m_form->bagc();
    BaglantiKur(&bagc, Bildir::Hayir);
    TServerMethods1Client p(&bagc, false);
    const QString b = p.CariDurumVer(int(carino));
    bagc.close();
    return b;
}

// kodlu is firma as it must appear in the launched address: blanks become %20 and Turkish letters
// become UTF-8 percent escapes.
void TestSanalPos::adres_data()
{
    QTest::addColumn<QString>("firma");
    QTest::addColumn<QString>("kodlu");
    QTest::newRow("blanks and Turkish letters") << "ÖZ ŞAHİN OTO"
                                                << "%C3%96Z%20%C5%9EAH%C4%B0N%20OTO";
    QTest::newRow("plain") << "KOLVAR"
                           << "KOLVAR";
}

// The address as built, part by part, and as Chrome receives it.
void TestSanalPos::adres()
{
    QFETCH(QString, firma);
    QFETCH(QString, kodlu);
    // OdemeAdresi puts firma and the balance into the address exactly as given; percent-coding
    // shows up only in what the browser receives.
    QCOMPARE(SanalPos::OdemeAdresi(QStringLiteral("https://www.kolvar.test"), 42, firma,
                                   QStringLiteral("1.234,50")),
             QStringLiteral("https://www.kolvar.test//nirvokart.html?carino=42&sube=MERKEZ&firmasi=") +
                 firma + QStringLiteral("&bakiye=1.234,50"));

    tarayiciKur(QStringLiteral("google-chrome"));
    // A root different from the one passed to OdemeAdresi above, so the address the browser gets
    // shows that ssShow takes its root from setOdemeKoku.
    setOdemeKoku(QStringLiteral("http://127.0.0.1:8080"));
    m_form->sbilgi().setCariAdi(firma);
    const qint64 carino = m_form->sbilgi().CARINO();
    // The balance as the server reports it now; in the expected address it is percent-coded, with
    // '.', ',' and '-' left as they are.
    const QString b = bakiye(carino);
    QVERIFY(!b.isEmpty());
    DialogRecorder dialogs;
    m_form->sanalPos()->ssShow();
    // Three lines make one start: the flag, the address and the closing "--".
    QTRY_COMPARE_WITH_TIMEOUT(kayittakiler().size(), 3, 10000);
    QCOMPARE(
        kayittakiler(),
        (QStringList{QStringLiteral("--start-maximized"),
                     QStringLiteral("http://127.0.0.1:8080//nirvokart.html?carino=%1&sube=MERKEZ&firmasi=%2"
                                    "&bakiye=%3")
                         .arg(carino)
                         .arg(kodlu, QString::fromLatin1(QUrl::toPercentEncoding(b, ".,-"))),
                     QStringLiteral("--")}));
    // No dialog at all came up while opening the page.
    QVERIFY(dialogs.texts().isEmpty());
}

// Each of the four Chrome or Chromium names works when it is the only one on PATH. With none of
// them, even with firefox present, each showing gives one kPosGuvensiz warning and no start.
void TestSanalPos::tarayici_data()
{
    QTest::addColumn<QStringList>("kurulu");
    QTest::addColumn<int>("acilis"); // starts of the browser after two showings
    QTest::addColumn<QStringList>("mesajlar");
    const QString guvensiz = kPosGuvensiz;
    QTest::newRow("google-chrome") << QStringList{"google-chrome"} << 2 << QStringList{};
    QTest::newRow("google-chrome-stable") << QStringList{"google-chrome-stable"} << 2 << QStringList{};
    QTest::newRow("chromium") << QStringList{"chromium"} << 2 << QStringList{};
    QTest::newRow("chromium-browser") << QStringList{"chromium-browser"} << 2 << QStringList{};
    QTest::newRow("none") << QStringList{} << 0 << QStringList{guvensiz, guvensiz};
    QTest::newRow("firefox only") << QStringList{"firefox"} << 0 << QStringList{guvensiz, guvensiz};
}

// Every showing of the tab opens the page again; with no browser the user
// is told, and the tab stays.
void TestSanalPos::tarayici()
{
    QFETCH(QStringList, kurulu);
    QFETCH(int, acilis);
    QFETCH(QStringList, mesajlar);
    for (const QString &p : kurulu)
        tarayiciKur(p);
    DialogRecorder dialogs;
    m_form->show();
    QSignalSpy gosterildi(m_form->sanalPos(), &SanalPos::gosterildi);
    // Switching away and back makes each round a new showing of the tab. gosterildi is waited for,
    // so the second round begins only after the first has finished.
    for (int i = 1; i <= 2; ++i) {
        m_form->sPageControl1->setCurrentWidget(m_form->sstoklistesi);
        m_form->sPageControl1->setCurrentWidget(m_form->ss);
        QTRY_COMPARE_WITH_TIMEOUT(gosterildi.count(), i, 10000);
    }
    // Waits for the starts only when some are expected.
    if (acilis)
        QTRY_COMPARE_WITH_TIMEOUT(kayittakiler().count(QStringLiteral("--")), acilis, 10000);
    // A short wait lets a late start appear, so the exact count below also catches an extra start.
    QTest::qWait(100);
    QCOMPARE(kayittakiler().count(QStringLiteral("--")), acilis);
    QCOMPARE(dialogs.texts(), mesajlar);
    // Every dialog shown is a warning.
    for (const auto &s : dialogs.shown())
        QCOMPARE(s.request.kind, int(mkWarning));
    QCOMPARE(m_form->sPageControl1->currentWidget(), m_form->ss);
}

// An account the server gives no balance for is a connection failure: the
// message, the stock list in front, no browser.
void TestSanalPos::bakiyeYok()
{
    tarayiciKur(QStringLiteral("google-chrome"));
    // An account number with no row on the server, so no balance comes back for it.
    m_form->sbilgi().setCARINO(987654);
    DialogRecorder dialogs;
    m_form->show();
    QSignalSpy gosterildi(m_form->sanalPos(), &SanalPos::gosterildi);
    m_form->sPageControl1->setCurrentWidget(m_form->ss);
    // gosterildi is emitted even when the balance cannot be had.
    QVERIFY(gosterildi.wait(10000));
    QCOMPARE(dialogs.texts(), QStringList{kPosBaglantiHatasi});
    QCOMPARE(dialogs.shown().first().request.kind, int(mkError));
    QCOMPARE(m_form->sPageControl1->currentWidget(), m_form->sstoklistesi);
    // Waits long enough that a browser started late would have written to the log.
    QTest::qWait(100);
    QVERIFY(kayittakiler().isEmpty());
}

QTEST_MAIN(TestSanalPos)
#include "tst_sanalpos.moc"
