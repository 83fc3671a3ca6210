#pragma once

// Background calls of the windows: Async(work)->Await(context, ui).
//
//     Async([bagc = m_bagc->clone()] { return Cagir<Table>(...); })
//         ->Izle(m_yukleme)                       // optional: a later load supersedes
//         ->Await(this, [this](CagriSonucu<Table> r) { m_ds->assignData(r.deger); });
//
// `work` runs on a thread of the shared pool and returns its result by value;
// it must not touch a widget or any object the UI owns. `ui` runs later on
// the UI thread, never inside the starting call, and only while the context
// object lives: a window closed during a load simply never sees the result. With a tracker, only the newest
// start of that tracker delivers; older results are dropped.
//
// An exception escaping `work` is reported through the error report after
// `ui` has run with a default-constructed result (so the window restores its
// controls first); one escaping `ui` is reported as well.

#include <platform/async/background.h>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <type_traits>

namespace kolvar {

// The job counter of one target (a grid, a search): every start takes a new
// number, and a result is delivered only while its number is still the last.
// Copies share the counter. UI thread only.
class IsIzi
{
public:
    // A new start; its number is the one that will deliver.
    quint64 yeni()
    {
        m_d->acik = true;
        return ++m_d->son;
    }
    // Called as a result arrives: true when it is still the newest start's.
    bool teslim(quint64 no)
    {
        if (no != m_d->son)
            return false;
        m_d->acik = false;
        return true;
    }
    // Drops every result still on its way.
    void unut()
    {
        ++m_d->son;
        m_d->acik = false;
    }
    // True while the newest start has not delivered yet.
    bool suruyor() const { return m_d->acik; }

private:
    struct Durum {
        quint64 son = 0;
        bool acik = false;
    };
    std::shared_ptr<Durum> m_d = std::make_shared<Durum>();
};

namespace detail {

void reportBackgroundError(const std::exception_ptr &error);

// What a worker hands to the UI thread: the result (default-constructed
// when the work failed) and the error that escaped it.
template <typename R> struct Sonuc {
    R deger{};
    std::exception_ptr hata;
};
template <> struct Sonuc<void> {
    std::exception_ptr hata;
};

template <typename R> struct UiStep {
    using type = std::function<void(R)>;
};
template <> struct UiStep<void> {
    using type = std::function<void()>;
};

} // namespace detail

template <typename R> class TAwait : public std::enable_shared_from_this<TAwait<R>>
{
public:
    explicit TAwait(std::function<R()> work) : m_work(std::move(work)) {}

    // The target this start belongs to; a later start of it supersedes this one.
    std::shared_ptr<TAwait> Izle(IsIzi iz)
    {
        m_iz = std::move(iz);
        m_izli = true;
        return this->shared_from_this();
    }

    // Starts `work` and returns at once; `ui` follows on `context`'s thread.
    void Await(QObject *context, typename detail::UiStep<R>::type ui)
    {
        Q_ASSERT(context);
        Q_ASSERT(QThread::currentThread() == context->thread());
        Q_ASSERT(context->thread() == QCoreApplication::instance()->thread());
        quint64 no = 0;
        if (m_izli)
            no = m_iz.yeni();
        // The answer is posted to the application object and the context is
        // looked at only there, on the UI thread: a context deleted while the
        // work ran is simply gone by then, and nothing touches it.
        auto teslim = [ui = std::move(ui), iz = m_iz, izli = m_izli, no,
                       ctx = QPointer<QObject>(context)](std::shared_ptr<detail::Sonuc<R>> sonuc) mutable {
            if (!ctx)
                return;
            Q_ASSERT(QThread::currentThread() == ctx->thread());
            if (izli && !iz.teslim(no))
                return; // superseded: a later start of the target delivers
            try {
                if (ui) {
                    if constexpr (std::is_void_v<R>)
                        ui();
                    else
                        ui(std::move(sonuc->deger));
                }
            } catch (...) {
                detail::reportBackgroundError(std::current_exception());
            }
            if (sonuc->hata)
                detail::reportBackgroundError(sonuc->hata);
        };
        QThreadPool::globalInstance()->start(
            [work = std::move(m_work), teslim = std::move(teslim)]() mutable {
                auto sonuc = std::make_shared<detail::Sonuc<R>>();
                try {
                    if constexpr (std::is_void_v<R>)
                        work();
                    else
                        sonuc->deger = work();
                } catch (...) {
                    sonuc->hata = std::current_exception();
                }
                auto adim = std::make_shared<decltype(teslim)>(std::move(teslim));
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [adim, sonuc] { (*adim)(sonuc); }, Qt::QueuedConnection);
            });
    }

    // The starting thread's application object as context: for steps that
    // need no window, such as the start-time job.
    void Await(std::function<void()> ui) requires std::is_void_v<R>
    {
        Await(QCoreApplication::instance(), std::move(ui));
    }

private:
    std::function<R()> m_work;
    IsIzi m_iz;
    bool m_izli = false;
};

template <typename Work> auto Async(Work &&work)
{
    using R = std::invoke_result_t<std::decay_t<Work>>;
    return std::make_shared<TAwait<R>>(std::function<R()>(std::forward<Work>(work)));
}

} // namespace kolvar
