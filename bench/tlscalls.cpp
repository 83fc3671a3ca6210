// Connection-per-call rate of the desktop client's own connection class over
// plain TCP and over TLS, with and without session resumption: N threads,
// each opening a new connection for every EchoString call and closing it, as
// the client does for its background calls.

#include <platform/connection/dsconnection.h>
#include <remote/methodcatalogue.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace kolvar;

namespace {

// Plain connects without TLS. TlsResumed clones one shared connection for every call, so later
// handshakes can reuse its session. TlsFull builds a brand-new connection for every call.
enum class Mode { Plain, TlsResumed, TlsFull };

// Each thread fills its own Result. latenciesUs holds one entry in microseconds per successful
// call, and errors counts both error responses and thrown exceptions.
struct Result {
    std::vector<qint64> latenciesUs;
    qint64 errors = 0;
};

// untilMs is a run length measured from this thread's own start, not a deadline. The loop may
// overrun it by the length of one call.
Result runClient(Mode mode, const QString &host, quint16 port, const QString &ca, qint64 untilMs)
{
    Result result;
    // The method is looked up once, before the loop, so the lookup stays out of every measured
    // latency.
    const MethodDef &echo = *findMethod(QStringLiteral("EchoString"));
    const auto fresh = [&] {
        auto c = std::make_unique<DSConnection>();
        c->setHostName(host);
        c->setPort(port);
        c->setUseTls(mode != Mode::Plain);
        c->setCaFile(ca);
        return c;
    };
    // Clones share the session ticket; a fresh connection each time never
    // has one and pays the full handshake.
    const std::unique_ptr<DSConnection> shared = fresh();
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer call;
    while (clock.elapsed() < untilMs) {
        call.start();
        // The timer starts before the connection is made. Each latency therefore covers
        // connecting, any handshake, the echo call and the close.
        std::unique_ptr<DSConnection> c = mode == Mode::TlsFull ? fresh() : shared->clone();
        try {
            const Response r = c->call(echo, {WireValue(QStringLiteral("kolvar"))});
            c->close();
            if (r.isError)
                ++result.errors;
            else
                result.latenciesUs.push_back(call.nsecsElapsed() / 1000);
        } catch (const std::exception &) {
            // A thrown call counts as an error and records no latency, so it never enters the
            // percentiles or calls/s.
            ++result.errors;
        }
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {"host", "Server host.", "HOST", "127.0.0.1"},
        {"port", "Plain server port (0: skip).", "PORT", "0"},
        {"tls-port", "TLS server port (0: skip).", "PORT", "0"},
        {"ca", "CA file the TLS server's certificate verifies against.", "FILE"},
        {"clients", "Client threads.", "N", "4"},
        {"seconds", "Seconds per run.", "S", "10"},
    });
    parser.process(app);
    const QString host = parser.value("host"), ca = parser.value("ca");
    const int clients = parser.value("clients").toInt();
    const qint64 ms = parser.value("seconds").toLongLong() * 1000;

    QTextStream out(stdout);
    out << "| transport | clients | calls/s | p50 ms | p90 ms | p99 ms | errors "
           "|\n|---|---|---|---|---|---|---|\n";
    // Both TLS rows read tls-port, and the plain row reads port. A row whose port is 0 is skipped,
    // so a run with no ports set prints only the header.
    const struct {
        Mode mode;
        const char *name;
        quint16 port;
    } runs[] = {
        {Mode::Plain, "plain TCP", quint16(parser.value("port").toUInt())},
        {Mode::TlsResumed, "TLS, session resumed", quint16(parser.value("tls-port").toUInt())},
        {Mode::TlsFull, "TLS, full handshake every call", quint16(parser.value("tls-port").toUInt())},
    };
    for (const auto &run : runs) {
        if (run.port == 0)
            continue;
        // The slots are sized before any thread starts, and each thread writes only slot i. No
        // lock is needed, and the slots are read only after every join.
        std::vector<Result> results(static_cast<size_t>(clients));
        std::vector<std::thread> threads;
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < clients; ++i)
            threads.emplace_back(
                [&, i] { results[size_t(i)] = runClient(run.mode, host, run.port, ca, ms); });
        for (std::thread &t : threads)
            t.join();
        // Wall time includes starting and joining the threads. calls/s counts only successful
        // calls: for example, 20000 of them over 10.0 s print 2000.
        const double seconds = wall.elapsed() / 1000.0;
        std::vector<qint64> all;
        qint64 errors = 0;
        for (const Result &r : results) {
            all.insert(all.end(), r.latenciesUs.begin(), r.latenciesUs.end());
            errors += r.errors;
        }
        std::sort(all.begin(), all.end());
        // The index is floor(p × (n − 1)) into the sorted microseconds. With 101 samples, p90
        // picks index 90; with one sample, every percentile is that sample. An empty run prints 0.
        const auto pct = [&all](double p) {
            return all.empty() ? 0.0 : all[size_t(p * double(all.size() - 1))] / 1000.0;
        };
        out << "| " << run.name << " | " << clients << " | " << qRound(double(all.size()) / seconds) << " | "
            << QString::number(pct(0.5), 'f', 2) << " | " << QString::number(pct(0.9), 'f', 2) << " | "
            << QString::number(pct(0.99), 'f', 2) << " | " << errors << " |\n";
        // Each row is flushed as soon as its run ends, so it shows before the next run starts.
        out.flush();
    }
    return 0;
}
