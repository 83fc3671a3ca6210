/*
 * Starts two server processes on one shared test database and drives each with its own frame
 * client. It checks that a session made by signing in through one process is accepted by the
 * other, and that failed sign-ins counted through one lock the account in the other. The helpers
 * send one request and read its response, pull out the error message, and take the fields of the
 * last record in a result. Each backend row repeats the whole conversation. The test ends by
 * stopping both processes and searching their logs for the token and the wrong password.
 */
#include "support/serverprocess.h"
#include "support/testdatabase.h"

#include <demo/demodata.h>
#include <methods/authpassword.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace kolvar::server;
using namespace kolvar::testing;

// Sessions and sign-in counters live in the database, so any server process
// on the same database honours them.
class tst_AuthProcesses : public QObject
{
    Q_OBJECT

private slots:
    // Set once for the whole test case, before any backend row runs.
    void initTestCase() { setFastPasswordHashing(true); }
    void signInThroughOneCallThroughAnother_data() { addBackendRows(); }
    void signInThroughOneCallThroughAnother();
};

namespace {

std::optional<QJsonObject> call(FrameClient &client, const QString &method, const QJsonArray &params,
                                const QString &session = {})
{
    // One counter serves every call in the process and is shared by both clients, so request ids
    // keep rising across the two connections; the first request gets 1.
    static qint64 id = 0;
    // A failed send yields std::nullopt without reading, and the checks count that as a failed
    // call.
    if (!client.sendRequest(++id, command(method), params, session))
        return std::nullopt;
    return client.readResponse(20000);
}

QString errorOf(const std::optional<QJsonObject> &r)
{
    // Returns an empty string both for no response and for a response without an error object,
    // because missing JSON keys turn into empty values; a comparison with a message therefore
    // fails when the call succeeded.
    return r ? r->value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString()
             : QString();
}

QJsonObject recordOf(const std::optional<QJsonObject> &r)
{
    // Dereferences the response without checking, so callers verify first that it holds a result;
    // the fields of the last element of the result array are returned.
    return r->value(QStringLiteral("result"))
        .toArray()
        .last()
        .toObject()
        .value(QStringLiteral("fields"))
        .toObject();
}

} // namespace

void tst_AuthProcesses::signInThroughOneCallThroughAnother()
{
    QFETCH(QString, backend);
    KOLVAR_TEST_DATABASE(t, backend);
    demo::seedDemo(t->db(), {100, 5, 5});
    const int carino = 1; // BAYI's account in the demo

    // Both processes get their own free web port but the same database URL, which is what lets one
    // honour the other's sessions and counters.
    ServerProcess a, b;
    QVERIFY2(a.startServe({QStringLiteral("--db"), t->url(), QStringLiteral("--web-port"),
                           QString::number(ServerProcess::freePort())}),
             a.log().constData());
    QVERIFY2(b.startServe({QStringLiteral("--db"), t->url(), QStringLiteral("--web-port"),
                           QString::number(ServerProcess::freePort())}),
             b.log().constData());
    FrameClient ca, cb;
    QVERIFY(ca.connectTo(a.port()));
    QVERIFY(cb.connectTo(b.port()));

    // Without a session nothing but the open methods answers.
    QCOMPARE(errorOf(call(cb, QStringLiteral("SepetVer2"), {carino})), QStringLiteral("Oturum bulunamadı"));
    // An open method answers without a session; its record must leave FSIFRE empty while still
    // reporting FVarmi as true.
    auto pub = call(cb, QStringLiteral("BuyukGetir"), {QStringLiteral("DEMO-BAYI")});
    QVERIFY(pub && pub->contains(QStringLiteral("result")));
    QCOMPARE(recordOf(pub).value(QStringLiteral("FSIFRE")).toString(), QString());
    QCOMPARE(recordOf(pub).value(QStringLiteral("FVarmi")).toBool(), true);

    auto signedIn = call(ca, QStringLiteral("GirisDogrula"),
                         {QStringLiteral("DEMO-BAYI"), QStringLiteral("BAYI"), QStringLiteral("1234")});
    QVERIFY2(signedIn && signedIn->contains(QStringLiteral("result")), a.log().constData());
    // The token comes back beside the result, not inside it, and must be exactly 64 characters
    // long.
    const QString token = signedIn->value(QStringLiteral("session")).toString();
    QCOMPARE(token.size(), 64);
    QCOMPARE(recordOf(signedIn).value(QStringLiteral("FSIFRE")).toString(), QStringLiteral("1234"));

    // The other process knows the session.
    auto basket = call(cb, QStringLiteral("SepetVer2"), {carino}, token);
    QVERIFY2(basket && basket->contains(QStringLiteral("result")), b.log().constData());
    auto ticker = call(cb, QStringLiteral("KayanYaziGetir"), {}, token);
    QVERIFY2(ticker && !ticker->value(QStringLiteral("result")).toArray().last().toString().isEmpty(),
             b.log().constData());

    // Failures counted by one process lock the computer in the other.
    for (int i = 0; i < 5; ++i) {
        // Five wrong attempts for a different account go through b, and none may yield a session.
        auto bad = call(cb, QStringLiteral("GirisDogrula"),
                        {QStringLiteral("DEMO-BAYI3"), QStringLiteral("BAYI3"), QStringLiteral("yanlis")});
        QVERIFY(bad && !bad->contains(QStringLiteral("session")));
    }
    // The right password, sent through a after the failures, must be refused with the lock class
    // and message, and carry neither a result nor a session.
    auto locked = call(ca, QStringLiteral("GirisDogrula"),
                       {QStringLiteral("DEMO-BAYI3"), QStringLiteral("BAYI3"), QStringLiteral("1234")});
    QVERIFY(locked && !locked->contains(QStringLiteral("result")));
    QVERIFY(!locked->contains(QStringLiteral("session")));
    QCOMPARE(locked->value(QStringLiteral("error")).toObject().value(QStringLiteral("class")).toString(),
             QStringLiteral("EGirisKilitli"));
    QCOMPARE(errorOf(locked),
             QStringLiteral("Çok fazla hatalı deneme. Lütfen 1 dakika sonra tekrar deneyin."));

    // No response of the conversation carried a stored hash.
    for (const auto &r : {pub, signedIn, basket, ticker, locked})
        QVERIFY(!QJsonDocument(*r).toJson().contains("$argon2"));

    // Both processes must stop with the value 0 before their logs are read whole.
    QCOMPARE(a.stop(), 0);
    QCOMPARE(b.stop(), 0);
    const QByteArray logs = a.log() + b.log();
    // Neither log may contain the session token or the wrong password that was sent.
    QVERIFY(!logs.contains(token.toUtf8()));
    QVERIFY(!logs.contains("yanlis"));
}

QTEST_GUILESS_MAIN(tst_AuthProcesses)
#include "tst_auth_processes.moc"
