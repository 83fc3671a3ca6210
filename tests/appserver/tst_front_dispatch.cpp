/*
 * Exercises CallDispatcher, MethodRegistry, the echo methods and WorkerPool in one process,
 * without sockets. A registry is filled through set() or registerEchoMethods, and a dispatcher
 * built on it turns raw request bytes and a peer address into reply JSON that the tests parse.
 * Bodies receive a CallContext holding the session, key and peer, and may set newSession; what
 * they return or throw becomes the reply's result or error class and message. handleEarly decides
 * whether the calling thread answers a request or hands it on decoded for a worker, and the tests
 * expect it to see registry changes made after the dispatcher was built. The WorkerPool test
 * checks that start and stop hooks run on each worker thread.
 */
#include <methods/echomethods.h>
#include <methods/methodregistry.h>
#include <net/calldispatcher.h>
#include <net/workerpool.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>

using namespace kolvar;
using namespace kolvar::server;

namespace {

QByteArray echoRequest(const QByteArray &session = {})
{
    // Always id 12 with the single parameter "girdi".
    QByteArray json = R"({"id":12,"method":"TServerMethods1.EchoString","params":["girdi"])";
    if (!session.isEmpty())
        json += ",\"session\":\"" + session + '"';
    // The closing brace goes on last, so keyReachesBody can insert a field just before it.
    return json + '}';
}

// Text that is not a JSON object yields an empty object, so the lookups that follow find nothing
// rather than crash.
QJsonObject parsed(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class FrontDispatchTest : public QObject
{
    Q_OBJECT

private slots:
    void bodyOutcomes_data();
    void bodyOutcomes();
    void sessionReachesBodyAndNewOneIsAnswered();
    void keyReachesBody();
    void reverse_data();
    void reverse();
    void workerHooksRunInEveryWorker();
    void onlyMarkedBodiesRunEarly();
};

void FrontDispatchTest::bodyOutcomes_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<QString>("errorClass"); // empty: success
    QTest::addColumn<QString>("message");

    // Behaviour 0 registers no body at all.
    QTest::newRow("no body") << 0 << "EServerError"
                             << "EchoString henüz uygulanmadı";
    QTest::newRow("result") << 1 << ""
                            << "";
    QTest::newRow("method error keeps class and text") << 2 << "ESepetHatasi"
                                                       << "Sepet bulunamadı";
    QTest::newRow("other exception is generic") << 3 << "EServerError"
                                                << "Sunucuda beklenmeyen bir hata oluştu";
    QTest::newRow("non-standard throw is generic") << 4 << "EServerError"
                                                   << "Sunucuda beklenmeyen bir hata oluştu";
    // A qint64 where EchoString's result is a string. The message is left unchecked (empty).
    QTest::newRow("result of the wrong kind") << 5 << "EServerError"
                                              << "";
}

void FrontDispatchTest::bodyOutcomes()
{
    QFETCH(int, behaviour);
    QFETCH(QString, errorClass);
    QFETCH(QString, message);

    MethodRegistry registry;
    if (behaviour > 0) {
        // behaviour is captured by value, so the body is independent of the local after set()
        // returns.
        registry.set("EchoString", [behaviour](CallContext &, const QList<WireValue> &inputs) -> CallResult {
            switch (behaviour) {
            case 2: throw MethodError(QStringLiteral("Sepet bulunamadı"), "ESepetHatasi");
            // The text contains "secret", which the last check requires never to appear in the
            // reply.
            case 3: throw std::runtime_error("connection lost: password=secret");
            case 4: throw 42;
            case 5: return {{}, WireValue(qint64(7))};
            default: return {{}, inputs.value(0)};
            }
        });
    }
    CallDispatcher dispatcher(registry);
    const CallDispatcher::Reply reply = dispatcher.handle(echoRequest(), QHostAddress::LocalHost);
    // No outcome here closes the connection: a failing body is answered, and the client may keep
    // calling.
    QVERIFY(!reply.closeAfter);
    const QJsonObject response = parsed(reply.json);
    QCOMPARE(response.value(QStringLiteral("id")).toInteger(), 12);
    if (errorClass.isEmpty()) {
        QCOMPARE(response.value(QStringLiteral("result")).toArray(), QJsonArray{QStringLiteral("girdi")});
        return;
    }
    QVERIFY2(!response.contains(QStringLiteral("result")), reply.json.constData());
    const QJsonObject error = response.value(QStringLiteral("error")).toObject();
    QCOMPARE(error.value(QStringLiteral("class")).toString(), errorClass);
    // An empty message column checks only the error class.
    if (!message.isEmpty())
        QCOMPARE(error.value(QStringLiteral("message")).toString(), message);
    QVERIFY(!reply.json.contains("secret")); // internals never reach the client
}

void FrontDispatchTest::sessionReachesBodyAndNewOneIsAnswered()
{
    MethodRegistry registry;
    registry.set("EchoString", [](CallContext &context, const QList<WireValue> &) {
        // The session sent as "eski" comes back as "yeni-eski" in the reply's session field.
        context.newSession = QStringLiteral("yeni-") + context.session;
        return CallResult{{}, WireValue(context.peer.toString())};
    });
    CallDispatcher dispatcher(registry);
    const QJsonObject withToken =
        parsed(dispatcher.handle(echoRequest("eski"), QHostAddress::LocalHost).json);
    QCOMPARE(withToken.value(QStringLiteral("session")).toString(), QStringLiteral("yeni-eski"));
    QCOMPARE(withToken.value(QStringLiteral("result")).toArray(), QJsonArray{QStringLiteral("127.0.0.1")});
}

void FrontDispatchTest::keyReachesBody()
{
    MethodRegistry registry;
    registry.set("EchoString", [](CallContext &context, const QList<WireValue> &) {
        return CallResult{{}, WireValue(context.key)};
    });
    CallDispatcher dispatcher(registry);
    QByteArray keyed = echoRequest("oturum");
    // Inserted before the final brace, giving ...,"session":"oturum","key":"a1b2"}.
    keyed.insert(keyed.size() - 1, R"(,"key":"a1b2")");
    QCOMPARE(parsed(dispatcher.handle(keyed, QHostAddress::LocalHost).json).value(QStringLiteral("result")),
             QJsonArray{QStringLiteral("a1b2")});
    // Without a key field, context.key is empty and the echo returns [""].
    QCOMPARE(parsed(dispatcher.handle(echoRequest("oturum"), QHostAddress::LocalHost).json)
                 .value(QStringLiteral("result")),
             QJsonArray{QString()});
}

// The I/O thread answers a small call itself only while its body is one
// marked as needing no database; any other call, or one set again (a guard
// put in front of it), comes back decoded for a worker.
void FrontDispatchTest::onlyMarkedBodiesRunEarly()
{
    MethodRegistry registry;
    registerEchoMethods(registry);
    // Set here, TeslimVer is not among the bodies allowed to run early.
    registry.set("TeslimVer", [](CallContext &, const QList<WireValue> &) { return CallResult{}; });
    const CallDispatcher dispatcher(registry);
    const QByteArray teslim = R"({"id":3,"method":"TServerMethods1.TeslimVer","params":[]})";

    // The registered echo body runs on the calling thread and already yields the reply.
    auto early = dispatcher.handleEarly(echoRequest(), QHostAddress::LocalHost);
    QVERIFY(early && early->reply);
    QCOMPARE(parsed(early->reply->json).value(QStringLiteral("result")), QJsonArray{QStringLiteral("girdi")});

    // The call is decoded but not answered; decoded.method names the body a worker must run.
    early = dispatcher.handleEarly(teslim, QHostAddress::LocalHost);
    QVERIFY(early && !early->reply);
    QVERIFY(early->decoded.ok());
    QCOMPARE(QLatin1StringView(early->decoded.method->name), QLatin1StringView("TeslimVer"));

    // 8000 characters are too many for the calling thread to even decode.
    const QByteArray large =
        R"({"id":12,"method":"TServerMethods1.EchoString","params":[")" + QByteArray(8000, 'x') + R"("]})";
    QVERIFY(!dispatcher.handleEarly(large, QHostAddress::LocalHost)); // decoded by a worker

    // Setting EchoString again replaces the registered echo body, so from here handleEarly no
    // longer answers it.
    registry.set("EchoString", [](CallContext &, const QList<WireValue> &in) {
        return CallResult{{}, in.value(0)};
    });
    early = dispatcher.handleEarly(echoRequest(), QHostAddress::LocalHost);
    QVERIFY(early && !early->reply);
    // ReverseString was not set again and still runs inline.
    QVERIFY(registry.runsInline(findMethod(QStringLiteral("ReverseString"))));
}

void FrontDispatchTest::reverse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pair in the middle") << "x😀y"
                                        << "y😀x";
    QTest::newRow("pairs only") << "😀🚗"
                                << "🚗😀";
    // A lone surrogate is moved as a single unit, since there is no partner to keep it with.
    QTest::newRow("lone high surrogate at the end") << QString::fromUtf16(u"ab\xD83D")
                                                    << QString::fromUtf16(u"\xD83D"
                                                                          "ba");
    QTest::newRow("lone low surrogate first") << QString::fromUtf16(u"\xDE00"
                                                                    "ab")
                                              << QString::fromUtf16(u"ba\xDE00");
    QTest::newRow("one character") << "ş"
                                   << "ş";
}

void FrontDispatchTest::reverse()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(reverseKeepingSurrogates(text), expected);
}

void FrontDispatchTest::workerHooksRunInEveryWorker()
{
    // Hooks and tasks run on worker threads, so the sets are only touched under the mutex.
    std::mutex mutex;
    QSet<QThread *> started, stopped, ran;
    WorkerPool::Hooks hooks;
    hooks.onWorkerStart = [&] {
        std::lock_guard lock(mutex);
        started.insert(QThread::currentThread());
    };
    hooks.onWorkerStop = [&] {
        std::lock_guard lock(mutex);
        stopped.insert(QThread::currentThread());
    };
    std::atomic<int> done{0};
    {
        // Four workers; the 200 tasks are spread over them as the pool chooses.
        WorkerPool pool(4, hooks);
        pool.start();
        for (int i = 0; i < 200; ++i) {
            pool.post([&] {
                {
                    std::lock_guard lock(mutex);
                    ran.insert(QThread::currentThread());
                }
                done.fetch_add(1);
            });
        }
        pool.stop(); // runs what was queued first
    }
    // All 200 tasks ran before the pool was destroyed.
    QCOMPARE(done.load(), 200);
    // Each of the four workers ran the start hook, on four distinct threads.
    QCOMPARE(started.size(), 4);
    QCOMPARE(stopped, started);
    // Every task ran on a worker thread that had started, and no worker is the test's own thread.
    QVERIFY(started.contains(ran));
    QVERIFY(!started.contains(QThread::currentThread()));
}

QTEST_GUILESS_MAIN(FrontDispatchTest)
#include "tst_front_dispatch.moc"
