#pragma once

// Background calls of the windows (Async(work)->Await(context, ui), see
// platform/async/async.h), the synchronous call to the UI thread and the
// standard tab loader.

#include <platform/async/async.h>
#include <platform/async/background.h>
#include <server/cagrisonucu.h>

#include <wire/table.h>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kolvar {

// The report every loader shows when its connection could not be made.
void BaglantiHatasiGoster();

// Loads one tab's table in the background. On the UI thread the grid is
// prepared (disabled, detached, in a batch update) and the busy sign shown;
// the loader runs on a worker with copies of what it needs and returns the
// table by value; back on the UI thread the table is handed over, the grid
// restored, the member's finishing done and, on failure, the standard report
// shown. A show of the tab while its load still runs starts no second one:
// the running load delivers fresh data anyway. Closing the window during a
// load drops the result.
class SekmeYukleyici : public QObject
{
    Q_OBJECT
public:
    // What a refused call means for this tab: a failed load (standard
    // report), or an error whose own text follows the restored controls.
    enum class Red { Basarisiz, KendiMetni };

    explicit SekmeYukleyici(QObject *parent = nullptr);

    void setBusyWidget(QWidget *animation) { m_busy = animation; }
    void setRed(Red red) { m_red = red; }
    // UI thread, before the worker starts.
    void setPrepare(std::function<void()> prepare) { m_prepare = std::move(prepare); }
    // UI thread, the loaded table (only after a successful load).
    void setApply(std::function<void(Table)> apply) { m_apply = std::move(apply); }
    // UI thread, after the worker: runs before `finish` and before any report.
    void setRestore(std::function<void()> restore) { m_restore = std::move(restore); }
    // UI thread, last: the member's own finishing, told whether it failed.
    void setFinish(std::function<void(bool hata)> finish) { m_finish = std::move(finish); }

    using Yukleme = std::function<CagriSonucu<Table>()>;
    // Starts `load` on a worker; false when a load of this tab already runs.
    bool start(Yukleme load);
    bool isRunning() const { return m_iz.suruyor(); }
    // The account changed: a running load's result is dropped and `load`
    // takes its place, on the grid the running load prepared; false (nothing
    // started) when no load runs.
    bool yerineBaslat(Yukleme load);
    // Drops a running load's result, so the next show starts a fresh load
    // (the account changed).
    void unut() { m_iz.unut(); }

Q_SIGNALS:
    void finished(bool hata);

private:
    void calistir(Yukleme load);
    void bitir(CagriSonucu<Table> sonuc);

    QPointer<QWidget> m_busy;
    Red m_red = Red::Basarisiz;
    std::function<void()> m_prepare;
    std::function<void(Table)> m_apply;
    std::function<void()> m_restore;
    std::function<void(bool)> m_finish;
    IsIzi m_iz;
};

} // namespace kolvar
