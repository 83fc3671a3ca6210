#include "support/dialogrecorder.h"

#include <platform/async/async.h>
#include <server/beklesinu.h>

#include <QApplication>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <stdexcept>

using namespace kolvar;
using kolvar::test::DialogRecorder;

namespace {

// Records what reaches the application's error report, and in which order
// relative to the UI procedures.
struct Journal {
    QMutex lock;
    QStringList events;
    void add(const QString &e)
    {
        QMutexLocker l(&lock);
        events.append(e);
    }
    QStringList all()
    {
        QMutexLocker l(&lock);
        return events;
    }
};

} // namespace

class TestAsync : public QObject
{
    Q_OBJECT

    Journal journal;

private Q_SLOTS:
    void init()
    {
        journal.events.clear();
        setErrorReporter([this](const QString &text) {
            QVERIFY(QThread::currentThread() == qApp->thread());
            journal.add(QStringLiteral("report:") + text);
        });
    }
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone();
        setErrorReporter({});
    }

    // ---- Async(work)->Await(context, ui): results by value

    void resultReachesUiByValue()
    {
        QObject context;
        QThread *worker = nullptr;
        QString seen;
        auto gorev = Async([&worker] {
            worker = QThread::currentThread();
            return QStringLiteral("FREN BALATASI");
        });
        gorev->Await(&context, [&](QString r) {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            seen = r;
        });
        QVERIFY(seen.isEmpty()); // never inside the starting call
        QTRY_COMPARE(seen, QStringLiteral("FREN BALATASI"));
        QVERIFY(worker && worker != qApp->thread());
        QVERIFY(journal.all().isEmpty());
    }

    // Loads of one target: only the newest start delivers, whatever order the
    // workers finish in; the tracker says a load runs until then.
    void laterStartSupersedes_data()
    {
        QTest::addColumn<bool>("oldFinishesFirst");
        QTest::newRow("old result arrives first") << true;
        QTest::newRow("old result arrives last") << false;
    }
    void laterStartSupersedes()
    {
        QFETCH(bool, oldFinishesFirst);
        QObject context;
        IsIzi iz;
        QSemaphore releaseOld, releaseNew;
        QStringList delivered;
        Async([&] {
            releaseOld.acquire();
            return QStringLiteral("eski");
        })
            ->Izle(iz)
            ->Await(&context, [&](QString r) { delivered << r; });
        QVERIFY(iz.suruyor());
        Async([&] {
            releaseNew.acquire();
            return QStringLiteral("yeni");
        })
            ->Izle(iz)
            ->Await(&context, [&](QString r) { delivered << r; });

        (oldFinishesFirst ? releaseOld : releaseNew).release();
        QTest::qWait(50);
        (oldFinishesFirst ? releaseNew : releaseOld).release();
        QTRY_VERIFY(!iz.suruyor());
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
        QCOMPARE(delivered, QStringList{QStringLiteral("yeni")});
    }

    void forgottenLoadDeliversNothing()
    {
        QObject context;
        IsIzi iz;
        bool delivered = false;
        Async([] { return 1; })->Izle(iz)->Await(&context, [&](int) { delivered = true; });
        iz.unut();
        QVERIFY(!iz.suruyor());
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
        QVERIFY(!delivered);
    }

    // A window closed while its load runs: the result is dropped, nothing of
    // the window is touched.
    void contextGoneDropsResult()
    {
        auto *window = new QWidget;
        auto *label = new QObject(window);
        QSemaphore release;
        bool delivered = false;
        Async([&release] {
            release.acquire();
            return 3;
        })->Await(window, [&delivered, label](int) {
            label->setObjectName(QStringLiteral("dolu"));
            delivered = true;
        });
        delete window;
        release.release();
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
        QVERIFY(!delivered);
        QVERIFY(journal.all().isEmpty());
    }

    // A failed background step: the UI step restores with an empty result,
    // then the error is reported.
    void backgroundErrorAfterUi()
    {
        QObject context;
        Async([]() -> int {
            throw std::runtime_error("Kampanya listesi alınamadı");
        })->Await(&context, [this](int r) { journal.add(QStringLiteral("ui:%1").arg(r)); });
        QTRY_COMPARE(journal.all(), (QStringList{QStringLiteral("ui:0"),
                                                 QStringLiteral("report:Kampanya listesi alınamadı")}));
    }

    // ---- the original Async(proc)->Await(ui)

    void uiRunsAfterBackgroundOnCallingThread()
    {
        QThread *worker = nullptr;
        std::atomic<bool> backgroundDone = false;
        bool uiRan = false;
        Async([&] {
            QTest::qSleep(50);
            worker = QThread::currentThread();
            backgroundDone = true;
        })->Await([&] {
            QVERIFY(backgroundDone);
            QCOMPARE(QThread::currentThread(), qApp->thread());
            uiRan = true;
        });
        QVERIFY(!uiRan); // Await returns at once
        QTRY_VERIFY(uiRan);
        QVERIFY(worker && worker != qApp->thread());
        QVERIFY(journal.all().isEmpty());
    }

    // Even work that is done before Await returns never has its UI part run
    // inside the call: callers may still be setting up after it.
    void uiNeverRunsInsideTheCall()
    {
        int ran = 0;
        for (int i = 0; i < 200; ++i) {
            std::atomic<bool> done = false;
            Async([&] { done = true; })->Await([&] { ++ran; });
            QCOMPARE(ran, i);
            while (!done) // the worker finishes while no event is handled
                QThread::yieldCurrentThread();
            QThread::msleep(1);
            QCOMPARE(ran, i);
            QTRY_COMPARE(ran, i + 1);
        }
    }

    // An error escaping the background procedure is reported on the UI
    // thread after the UI procedure; one escaping the UI procedure too.
    void errorsReachTheReport_data()
    {
        QTest::addColumn<bool>("backgroundThrows");
        QTest::addColumn<bool>("uiThrows");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("background") << true << false << QStringList{"ui", "report:Stok listesi alınamadı"};
        QTest::newRow("ui") << false << true << QStringList{"ui", "report:Izgara hatası"};
        QTest::newRow("both") << true << true
                              << QStringList{"ui", "report:Izgara hatası", "report:Stok listesi alınamadı"};
        QTest::newRow("none") << false << false << QStringList{"ui"};
    }
    void errorsReachTheReport()
    {
        QFETCH(bool, backgroundThrows);
        QFETCH(bool, uiThrows);
        QFETCH(QStringList, expected);
        Async([=] {
            if (backgroundThrows)
                throw std::runtime_error("Stok listesi alınamadı");
        })->Await([=, this] {
            journal.add(QStringLiteral("ui"));
            if (uiThrows)
                throw std::runtime_error("Izgara hatası");
        });
        QTRY_COMPARE(journal.all().size(), expected.size());
        QTest::qWait(20);
        QCOMPARE(journal.all(), expected);
    }

    void nonStandardExceptionIsReported()
    {
        Async([] { throw 42; })->Await([] {});
        QTRY_COMPARE(journal.all(), QStringList{"report:Bilinmeyen hata"});
    }

    // Several uses at once: each UI procedure runs once, after its own
    // background procedure, on the UI thread.
    void concurrentUses()
    {
        constexpr int uses = 12;
        std::atomic<int> running = 0, peak = 0;
        QList<int> finished;
        std::array<std::atomic<bool>, uses> done{};
        for (int i = 0; i < uses; ++i) {
            Async([&, i] {
                const int now = ++running;
                int seen = peak;
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                QTest::qSleep(20 + 5 * (i % 3));
                --running;
                done[i] = true;
            })->Await([&, i] {
                QVERIFY(done[i]);
                QCOMPARE(QThread::currentThread(), qApp->thread());
                finished.append(i);
            });
        }
        QTRY_COMPARE(finished.size(), uses);
        QCOMPARE(QSet<int>(finished.begin(), finished.end()).size(), uses);
        if (QThreadPool::globalInstance()->maxThreadCount() > 1)
            QVERIFY(peak > 1);
    }

    // The state shared by both procedures lives until the later one ran,
    // even when the handler that created it has long returned.
    void sharedStateOutlivesTheHandler()
    {
        std::weak_ptr<int> watch;
        bool uiSaw = false;
        {
            auto state = std::make_shared<int>(0);
            watch = state;
            Async([state] { *state = 7; })->Await([state, &uiSaw] { uiSaw = *state == 7; });
        }
        QVERIFY(!watch.expired());
        QTRY_VERIFY(uiSaw);
        QTRY_VERIFY(watch.expired());
    }

    void runOnUiThreadFromWorker()
    {
        std::atomic<bool> ranOnUi = false, sawResult = false, sawError = false;
        QString errorText;
        Async([&] {
            int value = 0;
            RunOnUiThread([&] {
                ranOnUi = QThread::currentThread() == qApp->thread();
                value = 5;
            });
            sawResult = value == 5; // it waited for the UI thread
            try {
                RunOnUiThread([] { throw std::runtime_error("etiket yok"); });
            } catch (const std::runtime_error &e) {
                errorText = QString::fromUtf8(e.what());
                sawError = true;
            }
        })->Await([] {});
        QTRY_VERIFY(sawError);
        QVERIFY(ranOnUi);
        QVERIFY(sawResult);
        QCOMPARE(errorText, QStringLiteral("etiket yok"));
    }

    void runOnUiThreadOnUiThreadRunsDirectly()
    {
        bool ran = false;
        RunOnUiThread([&] { ran = true; });
        QVERIFY(ran);
    }
    // The standard tab loader: controls restored before anything is said,
    // the standard report only for a failed load, one load at a time.
    // The standard tab loader: controls restored before anything is said,
    // the table handed over on the UI thread, the standard report only for a
    // failed load, a refusal's own text where the tab asks for it, one load
    // at a time.
    void tabLoader_data()
    {
        QTest::addColumn<int>("outcome");  // CagriDurumu
        QTest::addColumn<bool>("ownText"); // SekmeYukleyici::Red::KendiMetni
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("dialogs");
        const QString report = QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!");
        const int tamam = int(CagriDurumu::Tamam), yok = int(CagriDurumu::BaglantiYok),
                  red = int(CagriDurumu::Reddedildi);
        QTest::newRow("loaded") << tamam << false
                                << QStringList{"prepare", "load", "apply:2", "restore", "finish:0"}
                                << QStringList{};
        QTest::newRow("no connection")
            << yok << false << QStringList{"prepare", "load", "restore", "finish:1"} << QStringList{report};
        QTest::newRow("refused, a failed load")
            << red << false << QStringList{"prepare", "load", "restore", "finish:1"} << QStringList{report};
        QTest::newRow("refused, its own text")
            << red << true << QStringList{"prepare", "load", "restore", "finish:0", "report:Sunucu hatası"}
            << QStringList{};
    }
    void tabLoader()
    {
        QFETCH(int, outcome);
        QFETCH(bool, ownText);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, dialogs);
        DialogRecorder recorder;
        QWidget animation;
        animation.hide();
        QSemaphore release;
        std::atomic<int> loads = 0;
        bool busyWhileLoading = false, busyAfter = true;

        SekmeYukleyici loader;
        loader.setBusyWidget(&animation);
        if (ownText)
            loader.setRed(SekmeYukleyici::Red::KendiMetni);
        int dialogsBefore = 0;
        loader.setPrepare([&] {
            dialogsBefore = recorder.count();
            journal.add(QStringLiteral("prepare"));
        });
        loader.setApply([&](Table t) {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            journal.add(QStringLiteral("apply:%1").arg(t.rowCount()));
        });
        loader.setRestore([&] {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            QCOMPARE(recorder.count(), dialogsBefore); // controls come back before any message
            journal.add(QStringLiteral("restore"));
        });
        loader.setFinish([&](bool hata) {
            busyAfter = !animation.isHidden();
            journal.add(QStringLiteral("finish:%1").arg(int(hata)));
        });
        const auto load = [&] {
            ++loads;
            journal.add(QStringLiteral("load"));
            release.acquire();
            CagriSonucu<Table> r;
            r.durum = CagriDurumu(outcome);
            if (r.reddedildi())
                r.mesaj = QStringLiteral("Sunucu hatası");
            if (r.tamam()) {
                Table t({{QStringLiteral("STOKNO"), ColumnType::Int32}});
                t.appendRow();
                t.appendRow();
                r.deger = t;
            }
            return r;
        };

        QVERIFY(loader.start(load));
        busyWhileLoading = !animation.isHidden();
        QVERIFY(loader.isRunning());
        QVERIFY(!loader.start(load)); // the tab shown again while loading
        release.release();
        QTRY_VERIFY(!loader.isRunning());
        QTRY_COMPARE(journal.all().size(), expected.size());
        QCOMPARE(journal.all(), expected);
        QCOMPARE(loads.load(), 1);
        QVERIFY(busyWhileLoading);
        QVERIFY(!busyAfter);
        QCOMPARE(recorder.texts(), dialogs);
        if (!dialogs.isEmpty()) {
            QCOMPARE(recorder.shown().first().request.caption, QStringLiteral("Hata"));
            QCOMPARE(recorder.shown().first().request.defaultButton, MsgButton::OK);
        }

        // And it can load again afterwards.
        release.release();
        QVERIFY(loader.start(load));
        QTRY_VERIFY(!loader.isRunning());
        QCOMPARE(loads.load(), 2);
    }

    // A step of the tab that throws on the table it got: the busy sign goes,
    // the tab is finished as failed and the error reported, never left
    // disabled under the busy sign.
    void tabLoaderStepThrows_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("apply") << "apply"
                               << QStringList{"apply", "restore", "finish:1", "report:no field BORC",
                                              "finished:1"};
        QTest::newRow("restore") << "restore"
                                 << QStringList{"apply", "restore", "finish:1", "report:no field BORC",
                                                "finished:1"};
    }
    void tabLoaderStepThrows()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, expected);
        QWidget animation;
        SekmeYukleyici loader;
        loader.setBusyWidget(&animation);
        loader.setApply([&](Table) {
            journal.add(QStringLiteral("apply"));
            if (step == u"apply")
                throw std::runtime_error("no field BORC");
        });
        loader.setRestore([&] {
            journal.add(QStringLiteral("restore"));
            if (step == u"restore")
                throw std::runtime_error("no field BORC");
        });
        loader.setFinish([&](bool hata) { journal.add(QStringLiteral("finish:%1").arg(int(hata))); });
        connect(&loader, &SekmeYukleyici::finished, this,
                [&](bool hata) { journal.add(QStringLiteral("finished:%1").arg(int(hata))); });
        QVERIFY(loader.start([] {
            CagriSonucu<Table> r;
            r.durum = CagriDurumu::Tamam;
            return r;
        }));
        QVERIFY(!animation.isHidden());
        QTRY_COMPARE(journal.all().size(), expected.size());
        QCOMPARE(journal.all(), expected);
        QVERIFY(animation.isHidden());
        QVERIFY(!loader.isRunning());
    }

    // The account changes during a load: the new load takes the running
    // one's place on the grid it prepared, and only its table arrives,
    // whichever worker ends first.
    void tabLoaderSuperseded()
    {
        QWidget animation;
        QSemaphore ilk, ikinci;
        SekmeYukleyici loader;
        loader.setBusyWidget(&animation);
        loader.setPrepare([&] { journal.add(QStringLiteral("prepare")); });
        loader.setApply([&](Table t) { journal.add(QStringLiteral("apply:%1").arg(t.rowCount())); });
        loader.setRestore([&] { journal.add(QStringLiteral("restore")); });
        const auto yukle = [](QSemaphore &bekle, int satir) {
            return [&bekle, satir] {
                bekle.acquire();
                CagriSonucu<Table> r;
                r.durum = CagriDurumu::Tamam;
                r.deger = Table({{QStringLiteral("CARINO"), ColumnType::Int32}});
                for (int i = 0; i < satir; ++i)
                    r.deger.appendRow();
                return r;
            };
        };
        QVERIFY(!loader.yerineBaslat(yukle(ilk, 1))); // nothing runs: nothing starts
        QVERIFY(loader.start(yukle(ilk, 1)));
        QVERIFY(loader.yerineBaslat(yukle(ikinci, 2)));
        QVERIFY(loader.isRunning());
        ikinci.release(); // the new account's answer first, then the old one's
        QTRY_VERIFY(!loader.isRunning());
        ilk.release();
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
        QCOMPARE(journal.all(), (QStringList{"prepare", "apply:2", "restore"}));
        QVERIFY(animation.isHidden());
    }

    // A load whose owner goes away meanwhile delivers nothing.
    void tabLoaderOwnerGone()
    {
        QSemaphore release;
        bool applied = false;
        auto *loader = new SekmeYukleyici;
        loader->setApply([&](Table) { applied = true; });
        loader->start([&] {
            release.acquire();
            CagriSonucu<Table> r;
            r.durum = CagriDurumu::Tamam;
            return r;
        });
        delete loader;
        release.release();
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
        QVERIFY(!applied);
    }
};

QTEST_MAIN(TestAsync)
#include "tst_async.moc"
