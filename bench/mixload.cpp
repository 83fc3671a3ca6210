// A realistic mix of dealer calls against a running server, one TCP
// connection per call as the desktop client makes them:
//
//   kolvar-server seed-demo --db sqlite:/tmp/mix.db
//   kolvar-server serve --db sqlite:/tmp/mix.db --port 19292 --web-port 0 &
//   bench_mixload --port 19292 --clients 200 --seconds 120 --server-pid $!
//
// Each client signs in once as one of the demo dealers (computers
// DEMO-<user>, password 1234), then loops over searches (40 %), basket reads
// (20 %) and adds (10 %), previous orders, statements and the ticker (10 %
// each), and every few hundred calls sends its account's selected basket
// as an order under a key of its own, as the client does. Prints calls per
// second, latency percentiles per method and the number of errors; then
// reads the orders back through the protocol and counts every acknowledged
// order found exactly once, missing or doubled; with --server-pid, the
// server's resident memory from the end of the sign-ins to the end.

#include <platform/connection/dsconnection.h>
#include <server/proxim.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <latch>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <semaphore>
#include <set>
#include <thread>
#include <vector>

using namespace kolvar;

namespace {

struct Stats {
    std::mutex lock;
    std::map<std::string, std::vector<double>> latencies;
    std::map<std::string, int> errors;
    std::string firstError;
    // Order notes (SiparisKaydet's _aciklama), each unique to one call.
    std::vector<QString> acknowledged; // answered true
    std::vector<QString> unanswered;   // the call failed: may or may not be there
    int nothingSelected = 0;           // answered false: another client took the lines
};

struct Run {
    QString host;
    quint16 port = 0;
    QStringList users;
    const std::atomic<bool> *stop = nullptr; // set when the time is up
    // Sign-ins under way at once: a morning's dealers do not all press the
    // button in the same second, and each one costs an Argon2id hash.
    std::counting_semaphore<> *signingIn = nullptr;
    int orderEvery = 300;
    QString tag; // this run's mark in every order note
};

// The server's resident set in kB: all of it (VmRSS) and the part that is
// its own heap and stacks (RssAnon), without the database pages SQLite maps
// from the file. Zero when unknown.
struct Resident {
    double at = 0; // seconds into the run
    qint64 rss = 0, anon = 0;
};

Resident resident(qint64 pid, double at)
{
    Resident r{at};
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return r;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const qint64 kb = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
        if (line.startsWith("VmRSS:"))
            r.rss = kb;
        else if (line.startsWith("RssAnon:"))
            r.anon = kb;
    }
    return r;
}

const char *const kQueries[] = {"FREN",     "BALATA", "FILTRE", "YAG",   "AMORTISOR",  "KLV-10",
                                "KLV-1040", "BOSCH",  "EGEA",   "DOBLO", "SU POMPASI", "TRIGER",
                                "BUJI",     "HAVA",   "12",     "MANN"};

void runClient(int index, const Run &run, std::latch &signedInAll, Stats &stats)
{
    std::mt19937 random(unsigned(index) * 7919u + 17u);
    const QString user = run.users.at(index % run.users.size());
    DSConnection con;
    con.setHostName(run.host);
    con.setPort(run.port);
    TSonucBilgisi me;
    std::vector<std::pair<std::string, double>> local;
    std::map<std::string, int> localErrors;
    std::string firstError;

    auto timed = [&](const std::string &name, auto &&call) {
        QElapsedTimer t;
        t.start();
        try {
            con.open();
            TServerMethods1Client proxy(&con);
            call(proxy);
            con.close();
            local.emplace_back(name, double(t.nsecsElapsed()) / 1e6);
            return true;
        } catch (const std::exception &e) {
            con.close();
            ++localErrors[name];
            if (firstError.empty())
                firstError = name + ": " + e.what();
            return false;
        }
    };

    run.signingIn->acquire();
    const bool signedIn = timed("GirisDogrula", [&](TServerMethods1Client &p) {
        TSonucBilgisi *r = p.GirisDogrula(QStringLiteral("DEMO-") + user, user, QStringLiteral("1234"));
        if (!r || r->SIFRE().isEmpty())
            throw std::runtime_error("sign-in refused");
        me.Kopyala(*r);
    });
    run.signingIn->release();
    signedInAll.arrive_and_wait();
    qint64 stokno = 0;
    QString barkod, stokadi;
    std::vector<QString> acknowledged, unanswered;
    int nothingSelected = 0, orders = 0;
    // Calls until the next order: a few hundred, spread so that the clients
    // do not all order at once.
    auto nextOrderIn = [&] { return run.orderEvery / 2 + int(random() % unsigned(run.orderEvery + 1)); };
    int untilOrder = nextOrderIn();
    while (signedIn && !run.stop->load()) {
        const int pick = int(random() % 100);
        auto copy = [&] {
            auto c = std::make_unique<TSonucBilgisi>();
            c->Kopyala(me);
            return c;
        };
        if (--untilOrder <= 0) {
            untilOrder = nextOrderIn();
            // Delivery 1, cargo kind 1, carrier 1 of the demo; the note
            // names this call, so the order can be found again.
            const QString note = QStringLiteral("%1 %2-%3").arg(run.tag).arg(index).arg(++orders);
            con.setRequestKey(QUuid::createUuid().toString(QUuid::WithoutBraces));
            bool done = false;
            const bool answered = timed("SiparisKaydet", [&](TServerMethods1Client &p) {
                done = p.SiparisKaydet(copy(), int(me.CARINO()), 1, 1, note, int(me.Sirano()), 1);
            });
            con.setRequestKey({});
            if (!answered)
                unanswered.push_back(note);
            else if (done)
                acknowledged.push_back(note);
            else
                ++nothingSelected;
        } else if (pick < 40) {
            const QString text = QString::fromLatin1(kQueries[random() % std::size(kQueries)]);
            timed("StokAraGetir", [&](TServerMethods1Client &p) {
                const Table &t = p.StokAraGetir(text, copy());
                const int col = t.columnIndex(u"STOK_STOKNO");
                if (t.rowCount() > 0 && col >= 0) {
                    const int row = int(random() % unsigned(t.rowCount()));
                    stokno = t.integer(row, col);
                    barkod = t.string(row, t.columnIndex(u"BARKOD"));
                    stokadi = t.string(row, t.columnIndex(u"ADI"));
                }
            });
        } else if (pick < 60) {
            timed("SepetVer2", [&](TServerMethods1Client &p) { p.SepetVer2(me.CARINO()); });
        } else if (pick < 70 && stokno > 0) {
            timed("SepetEkle2", [&](TServerMethods1Client &p) {
                p.SepetEkle2(copy(), me.CARINO(), int(stokno), barkod, stokadi, 1 + double(random() % 3), 20,
                             0, 0, me.Sirano(), 0, 0, 0, 0);
            });
        } else if (pick < 80) {
            timed("OncekiSiparisler", [&](TServerMethods1Client &p) { p.OncekiSiparisler(me.CARINO()); });
        } else if (pick < 90) {
            timed("CariEkstreVer", [&](TServerMethods1Client &p) { p.CariEkstreVer(me.CARINO()); });
        } else {
            timed("KayanYaziGetir", [&](TServerMethods1Client &p) { p.KayanYaziGetir(); });
        }
    }

    std::lock_guard guard(stats.lock);
    stats.acknowledged.insert(stats.acknowledged.end(), acknowledged.begin(), acknowledged.end());
    stats.unanswered.insert(stats.unanswered.end(), unanswered.begin(), unanswered.end());
    stats.nothingSelected += nothingSelected;
    for (const auto &[name, ms] : local)
        stats.latencies[name].push_back(ms);
    for (const auto &[name, n] : localErrors)
        stats.errors[name] += n;
    if (stats.firstError.empty())
        stats.firstError = firstError;
}

// Every order note of this run in the accounts of `users`, with how often
// it is there, read as each dealer through OncekiSiparisler.
std::map<QString, int> ordersInServer(const Run &run, QString *error)
{
    std::map<QString, int> found;
    for (const QString &user : run.users) {
        DSConnection con;
        con.setHostName(run.host);
        con.setPort(run.port);
        try {
            con.open();
            TServerMethods1Client p(&con);
            TSonucBilgisi *r = p.GirisDogrula(QStringLiteral("DEMO-") + user, user, QStringLiteral("1234"));
            if (!r || r->SIFRE().isEmpty())
                throw std::runtime_error("sign-in refused");
            const qint64 carino = r->CARINO();
            con.close();
            con.open();
            TServerMethods1Client q(&con);
            const Table &t = q.OncekiSiparisler(int(carino));
            const int col = t.columnIndex(u"VERENINNOTU");
            for (int row = 0; row < t.rowCount(); ++row) {
                const QString note = t.string(row, col);
                if (note.startsWith(run.tag + u' '))
                    ++found[note];
            }
            con.close();
        } catch (const std::exception &e) {
            con.close();
            *error = QStringLiteral("%1: %2").arg(user, QString::fromUtf8(e.what()));
        }
    }
    return found;
}

double percentile(std::vector<double> &v, double p)
{
    if (v.empty())
        return 0;
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size())));
    std::nth_element(v.begin(), v.begin() + long(i), v.end());
    return v[i];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Realistic connection-per-call load on the application server."));
    parser.addHelpOption();
    parser.addOptions(
        {{QStringLiteral("host"), QStringLiteral("Server address."), QStringLiteral("IP"),
          QStringLiteral("127.0.0.1")},
         {QStringLiteral("port"), QStringLiteral("Server port."), QStringLiteral("PORT"),
          QStringLiteral("9090")},
         {QStringLiteral("clients"), QStringLiteral("Concurrent clients."), QStringLiteral("N"),
          QStringLiteral("200")},
         {QStringLiteral("seconds"), QStringLiteral("Duration."), QStringLiteral("S"), QStringLiteral("60")},
         {QStringLiteral("users"), QStringLiteral("Demo dealers to sign in as."), QStringLiteral("LIST"),
          QStringLiteral("BAYI,BAYI3,BAYI4")},
         {QStringLiteral("order-every"),
          QStringLiteral("Calls between two orders of one client, on average (0: no orders)."),
          QStringLiteral("N"), QStringLiteral("300")},
         {QStringLiteral("sign-ins"), QStringLiteral("Sign-ins under way at once (default 4)."),
          QStringLiteral("N"), QStringLiteral("4")},
         {QStringLiteral("server-pid"), QStringLiteral("Server process whose memory is sampled."),
          QStringLiteral("PID")},
         {QStringLiteral("warm-up"),
          QStringLiteral("Seconds of the run before the memory baseline: caches and the workers' "
                         "connections fill in them (default 0)."),
          QStringLiteral("S"), QStringLiteral("0")},
         {QStringLiteral("sample-seconds"), QStringLiteral("Seconds between two memory samples."),
          QStringLiteral("S"), QStringLiteral("10")}});
    parser.process(app);
    const int clients = std::max(1, parser.value(QStringLiteral("clients")).toInt());
    const qint64 seconds = std::max(1, parser.value(QStringLiteral("seconds")).toInt());
    Run run;
    run.host = parser.value(QStringLiteral("host"));
    run.port = quint16(parser.value(QStringLiteral("port")).toUInt());
    run.users = parser.value(QStringLiteral("users")).split(u',', Qt::SkipEmptyParts);
    run.orderEvery = std::max(0, parser.value(QStringLiteral("order-every")).toInt());
    if (run.orderEvery == 0)
        run.orderEvery = std::numeric_limits<int>::max() / 4;
    run.tag = QStringLiteral("MIX%1").arg(QDateTime::currentMSecsSinceEpoch());
    const qint64 pid = parser.value(QStringLiteral("server-pid")).toLongLong();
    const int sampleSeconds = std::max(1, parser.value(QStringLiteral("sample-seconds")).toInt());
    const double warmUp = std::max(0, parser.value(QStringLiteral("warm-up")).toInt());

    Stats stats;
    std::atomic<bool> stop{false};
    run.stop = &stop;
    std::counting_semaphore<> signingIn(std::max(1, parser.value(QStringLiteral("sign-ins")).toInt()));
    run.signingIn = &signingIn;
    std::latch signedInAll(clients + 1);
    std::vector<std::thread> threads;
    threads.reserve(size_t(clients));
    for (int i = 0; i < clients; ++i)
        threads.emplace_back(runClient, i, std::cref(run), std::ref(signedInAll), std::ref(stats));
    // The run and the memory's start begin once every client has signed in,
    // so the sessions and the workers' connections are in the first sample.
    signedInAll.arrive_and_wait();
    QElapsedTimer clock;
    clock.start();
    std::vector<Resident> samples;
    auto sample = [&] {
        if (pid > 0)
            samples.push_back(resident(pid, double(clock.elapsed()) / 1000.0));
    };
    sample();
    qint64 nextSample = sampleSeconds * 1000;
    while (clock.elapsed() < seconds * 1000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (clock.elapsed() >= nextSample) {
            sample();
            nextSample += sampleSeconds * 1000;
        }
    }
    stop = true;
    for (auto &t : threads)
        t.join();
    const double elapsed = double(clock.elapsed()) / 1000.0;
    sample();

    size_t total = 0;
    int errors = 0;
    std::printf("%d clients, %.1f s, one connection per call\n", clients, elapsed);
    std::printf("%-18s %8s %8s %8s %8s %8s %6s\n", "method", "calls", "p50 ms", "p90 ms", "p99 ms", "max ms",
                "errors");
    for (auto &[name, v] : stats.latencies) {
        total += v.size();
        const double p50 = percentile(v, 0.50), p90 = percentile(v, 0.90), p99 = percentile(v, 0.99);
        const double mx = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
        std::printf("%-18s %8zu %8.2f %8.2f %8.2f %8.2f %6d\n", name.c_str(), v.size(), p50, p90, p99, mx,
                    stats.errors[name]);
    }
    for (const auto &[name, n] : stats.errors)
        errors += n;
    std::printf("total %zu calls (%.0f calls/s), %d errors\n", total, double(total) / elapsed, errors);
    if (!stats.firstError.empty())
        std::printf("first error: %s\n", stats.firstError.c_str());

    // Every acknowledged order must be in the server exactly once.
    bool ordersRight = true;
    {
        QString readError;
        const std::map<QString, int> found = ordersInServer(run, &readError);
        int once = 0, missing = 0, doubled = 0, unansweredThere = 0, unknown = 0;
        std::set<QString> expected(stats.acknowledged.begin(), stats.acknowledged.end());
        for (const QString &note : stats.acknowledged) {
            const auto it = found.find(note);
            const int n = it == found.end() ? 0 : it->second;
            (n == 0 ? missing : n == 1 ? once : doubled)++;
        }
        for (const QString &note : stats.unanswered) {
            const auto it = found.find(note);
            if (it != found.end()) {
                ++unansweredThere;
                doubled += it->second > 1 ? 1 : 0;
            }
            expected.insert(note);
        }
        for (const auto &[note, n] : found)
            unknown += expected.count(note) ? 0 : 1;
        std::printf("orders: %zu acknowledged, %d present exactly once, %d missing, %d duplicated; "
                    "%d answered nothing selected; %zu unanswered (%d of them written); %d unknown\n",
                    stats.acknowledged.size(), once, missing, doubled, stats.nothingSelected,
                    stats.unanswered.size(), unansweredThere, unknown);
        if (!readError.isEmpty())
            std::printf("orders read back: %s\n", qPrintable(readError));
        ordersRight = readError.isEmpty() && missing == 0 && doubled == 0 && unknown == 0;
    }

    if (!samples.empty()) {
        const auto mb = [](qint64 kb) { return double(kb) / 1024.0; };
        std::printf("server memory, VmRSS MB (RssAnon MB):");
        for (const Resident &r : samples)
            std::printf(" %.0fs=%.1f(%.1f)", r.at, mb(r.rss), mb(r.anon));
        qint64 peak = 0;
        for (const Resident &r : samples)
            peak = std::max(peak, r.rss);
        const Resident &first = samples.front(), &last = samples.back();
        std::printf("\nserver memory: start %.1f MB, end %.1f MB, peak %.1f MB, growth %+.1f MB "
                    "(heap and stacks: %.1f -> %.1f MB, growth %+.1f MB)\n",
                    mb(first.rss), mb(last.rss), mb(peak), mb(last.rss - first.rss), mb(first.anon),
                    mb(last.anon), mb(last.anon - first.anon));
        if (warmUp > 0) {
            const auto base = std::find_if(samples.begin(), samples.end(),
                                           [&](const Resident &r) { return r.at >= warmUp; });
            if (base != samples.end())
                std::printf("server memory after %.0f s of warm-up: %.1f MB, growth %+.1f MB "
                            "(heap and stacks: %+.1f MB)\n",
                            base->at, mb(base->rss), mb(last.rss - base->rss), mb(last.anon - base->anon));
        }
    }
    return errors == 0 && ordersRight ? 0 : 1;
}
