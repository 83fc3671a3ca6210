// The start-time notices against a running server: the job's wall time from
// the window shown to the last caption set (ticker, three banners, advert
// count, tab counts), and the process CPU the ticker costs while it scrolls
// (against the same window with the ticker stopped).
//
//   kolvar-server init --db sqlite:/tmp/d.db && kolvar-server seed-demo --db sqlite:/tmp/d.db
//   kolvar-server serve --db sqlite:/tmp/d.db --port 19393 --web-port 0 &
//   QT_QPA_PLATFORM=offscreen bench_bildirimler --port 19393 [--rounds 10] [--seconds 10]

#include "support/demoserver.h"

#include <app/unit1.h>
#include <platform/connection/dsconnection.h>
#include <platform/style/style.h>
#include <platform/widgets/kayanserit.h>
#include <server/baglanti.h>
#include <server/cagrisonucu.h>
#include <transfer/baglantiu.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <ctime>

using namespace kolvar;

namespace {

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// CPU share of one core over `seconds` of the event loop.
double cpuShare(int seconds)
{
    const double start = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuSeconds() - start) / (double(wall.nsecsElapsed()) / 1e9) * 100;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Start-time notices: job wall time and ticker CPU."));
    parser.addHelpOption();
    parser.addOptions(bench::demoServerOptions());
    parser.addOptions({{QStringLiteral("rounds"), QStringLiteral("Timed start-time jobs."),
                        QStringLiteral("N"), QStringLiteral("10")},
                       {QStringLiteral("seconds"), QStringLiteral("Ticker measuring time."),
                        QStringLiteral("S"), QStringLiteral("10")}});
    parser.process(app);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    applySapphireKamri(app);
    QTextStream out(stdout);

    QList<double> ms;
    for (int i = 0; i < parser.value(QStringLiteral("rounds")).toInt(); ++i) {
        TForm1 form;
        if (!bench::demoSignIn(form, parser)) {
            QTextStream(stderr) << "sign-in failed\n";
            return 1;
        }
        form._acilisgoruldu = true; // the advert viewer would wait for the user
        QEventLoop loop;
        QObject::connect(&form, &TForm1::baslangicIsiBitti, &loop, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        form.show();
        form.BaslangicIsiBaslat();
        loop.exec();
        ms << double(t.nsecsElapsed()) / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    out << "start-time job, " << ms.size() << " rounds: median " << ms[ms.size() / 2] << " ms, max "
        << ms.last() << " ms\n";

    TForm1 form;
    if (!bench::demoSignIn(form, parser))
        return 1;
    form._acilisgoruldu = true;
    form.resize(1280, 800);
    form.show();
    QEventLoop loop;
    QObject::connect(&form, &TForm1::baslangicIsiBitti, &loop, &QEventLoop::quit);
    form.BaslangicIsiBaslat();
    loop.exec();
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();
    // Only the text ticker: the bottom picture band is a marquee of its own.
    form.RealTimeMarquee1->durdur();
    form.kayanyazi->durdur();
    const double idle = cpuShare(seconds);
    form.kayanyazi->baslat();
    const double ticker = cpuShare(seconds);
    out << "ticker (" << form.kayanyazi->oge().width() << " px item, " << seconds << " s): " << ticker
        << " % of a core; the same window with it stopped: " << idle << " %\n";
    return 0;
}
