/*
 * Checks how BaglantiKur retries a DSConnection and how Cagir and BaglantiylaCagir run a server
 * call through one. In init, setRetryPause gets a recorder, so no test really waits and each test
 * can read back the pauses asked for; cleanup clears it again. A FakeServer either listens, or
 * FakeServer::unusedPort stands in for a port with no server. A DialogRecorder counts the messages
 * the code under test shows. Each test builds its own connection with connectionTo.
 */
#include "support/dialogrecorder.h"
#include "support/fakeserver.h"

#include <server/baglanti.h>
#include <server/beklesinu.h>
#include <server/cagrisonucu.h>

#include <QApplication>
#include <QTest>

using namespace kolvar;
using kolvar::test::DialogRecorder;
using kolvar::test::FakeServer;

class TestConnectionRetry : public QObject
{
    Q_OBJECT

    QList<int> pauses;

    // Only sets loopback and the port; the connection is not opened, and the caller owns it.
    std::unique_ptr<DSConnection> connectionTo(quint16 port)
    {
        auto c = std::make_unique<DSConnection>();
        c->setHostName(QStringLiteral("127.0.0.1"));
        c->setPort(port);
        return c;
    }

private Q_SLOTS:
    void init()
    {
        pauses.clear();
        // The lambda captures this, so cleanup must drop it before the test object goes away.
        setRetryPause([this](int ms) { pauses.append(ms); });
    }
    void cleanup() { setRetryPause({}); }

    void serverAcceptingTheThirdAttempt()
    {
        DialogRecorder dialogs;
        FakeServer server(false);
        const quint16 port = FakeServer::unusedPort();
        // Replaces the recorder from init but still appends, so the count stays right. The server
        // starts listening inside the second pause, so the first two attempts fail and the third
        // one connects.
        setRetryPause([&](int ms) {
            pauses.append(ms);
            if (pauses.size() == 2)
                QVERIFY(server.listen(port));
        });
        auto c = connectionTo(port);
        QVERIFY(BaglantiKur(c.get(), Bildir::Evet));
        QVERIFY(c->isOpen());
        // One pause per failed attempt: two failures give {500, 500}. Reporting was asked for, but
        // a success shows no dialog.
        QCOMPARE(pauses, QList<int>({500, 500}));
        QCOMPARE(dialogs.count(), 0);
        // QTRY because the fake server sees the accept only once its event loop runs.
        QTRY_COMPARE(server.connectionsAccepted(), 1);
    }

    void noServer_data()
    {
        // report chooses Bildir::Evet or Hayir; messages is the dialog count each choice is
        // expected to give.
        QTest::addColumn<bool>("report");
        QTest::addColumn<int>("messages");
        QTest::newRow("reported") << true << 1;
        QTest::newRow("silent") << false << 0;
    }
    void noServer()
    {
        QFETCH(bool, report);
        QFETCH(int, messages);
        DialogRecorder dialogs;
        auto c = connectionTo(FakeServer::unusedPort());
        // No listener at all, so every attempt fails. With one pause per failure, 11 pauses means
        // 11 failed tries.
        QVERIFY(!BaglantiKur(c.get(), report ? Bildir::Evet : Bildir::Hayir));
        QVERIFY(!c->isOpen());
        QCOMPARE(pauses, QList<int>(11, 500)); // the last failure pauses too
        QCOMPARE(dialogs.count(), messages);
        if (messages) {
            // Only the first recorded message is checked: its text, its error kind, the "Hata"
            // caption and a lone OK that is also the default.
            const MessageRequest shown = dialogs.shown().first().request;
            QCOMPARE(shown.text, QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
            QCOMPARE(shown.kind, int(mkError));
            QCOMPARE(shown.caption, QStringLiteral("Hata"));
            QCOMPARE(shown.buttons, QList<MsgButton>{MsgButton::OK});
            QCOMPARE(shown.defaultButton, MsgButton::OK);
        }
    }

    // From a worker the message is shown on the UI thread while the worker
    // waits for it.
    void reportFromWorkerShownOnUiThread()
    {
        DialogRecorder dialogs;
        const quint16 port = FakeServer::unusedPort();
        // Atomics, because the worker writes these while the test thread reads them.
        std::atomic<bool> finished = false, result = true;
        std::atomic<int> shownBeforeReturn = -1;
        // Async runs the lambda on another thread. QTRY_VERIFY keeps the UI event loop turning, so
        // the message the worker waits on can be shown there.
        Async([&] {
            auto copy = connectionTo(port);
            result = BaglantiKur(copy.get(), Bildir::Evet);
            shownBeforeReturn = dialogs.count();
            finished = true;
        })->Await([] {});
        QTRY_VERIFY(finished);
        QVERIFY(!result);
        // A count of 1 taken inside the worker proves the dialog ended before BaglantiKur
        // returned.
        QCOMPARE(shownBeforeReturn.load(), 1);
        QCOMPARE(dialogs.shown().first().thread, qApp->thread());
    }

    void openConnectionIsReopened()
    {
        DialogRecorder dialogs;
        FakeServer server;
        auto c = connectionTo(server.port());
        c->open();
        QTRY_COMPARE(server.connectionsAccepted(), 1);
        // A connection that is already open is connected again: the server sees a second accept,
        // and no pause is needed.
        QVERIFY(BaglantiKur(c.get(), Bildir::Evet));
        QVERIFY(c->isOpen());
        QTRY_COMPARE(server.connectionsAccepted(), 2);
        QVERIFY(pauses.isEmpty());
        QCOMPARE(dialogs.count(), 0);
    }

    void missingConnection() { QVERIFY(!BaglantiKur(nullptr, Bildir::Hayir)); }

    // The two ways a routine calls the server: on a private copy (workers)
    // or on the main connection (UI thread). Either way the connection is
    // closed afterwards, also when the call fails.
    void callWays_data()
    {
        QTest::addColumn<bool>("onCopy");
        QTest::addColumn<int>("outcome"); // 0 answered, 1 server error, 2 no server
        for (bool onCopy : {true, false}) {
            const char *way = onCopy ? "copy" : "main";
            QTest::addRow("%s answered", way) << onCopy << 0;
            QTest::addRow("%s server error", way) << onCopy << 1;
            QTest::addRow("%s no server", way) << onCopy << 2;
        }
    }
    void callWays()
    {
        QFETCH(bool, onCopy);
        QFETCH(int, outcome);
        DialogRecorder dialogs;
        FakeServer server;
        server.on(QStringLiteral("KayanYaziGetir"),
                  outcome == 1 ? kolvar::test::FakeReply::fail(QStringLiteral("Yazı yok"))
                               : kolvar::test::FakeReply::ok({QStringLiteral("Kampanya haftası")}));
        auto bagc = connectionTo(outcome == 2 ? FakeServer::unusedPort() : server.port());
        DSConnection *used = nullptr;
        // Records which connection the proxy carries. QVERIFY sits in its own void lambda because
        // its early return could not compile inside work, which returns a value.
        const auto work = [&](TServerMethods1Client &proxy) {
            used = proxy.connection();
            [&] { QVERIFY(used->isOpen()); }();
            return proxy.KayanYaziGetir();
        };
        // Cagir hands work a copy of bagc, while BaglantiylaCagir uses bagc itself. Both have
        // reporting off, so no row shows a dialog.
        const CagriSonucu<QString> r = onCopy ? Cagir<QString>(*bagc, Bildir::Hayir, work)
                                              : BaglantiylaCagir<QString>(*bagc, Bildir::Hayir, work);
        // Indexed by outcome: 0 Tamam, 1 Reddedildi, 2 BaglantiYok.
        const CagriDurumu expected[] = {CagriDurumu::Tamam, CagriDurumu::Reddedildi,
                                        CagriDurumu::BaglantiYok};
        QCOMPARE(r.durum, expected[outcome]);
        QCOMPARE(r.deger, outcome == 0 ? QStringLiteral("Kampanya haftası") : QString());
        QCOMPARE(r.mesaj, outcome == 1 ? QStringLiteral("Yazı yok") : QString());
        // With no server, work never runs, so used stays null only in the outcome-2 rows.
        QCOMPARE(used == nullptr, outcome == 2);
        if (used && !onCopy)
            QCOMPARE(used, bagc.get());
        if (used && onCopy)
            QVERIFY(used != bagc.get());
        // bagc ends up closed in all six rows, failures included.
        QVERIFY(!bagc->isOpen());
        QCOMPARE(dialogs.count(), 0);
    }
};

QTEST_MAIN(TestConnectionRetry)
#include "tst_connection_retry.moc"
