#pragma once

// Drives a window the code under test runs modally: once a modal window of
// type W is active, `adim` runs on it (and may close it). Several steps
// wait for their windows one after the other.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kolvar::test {

template <class W> void modaldaCalistir(std::function<void(W *)> adim)
{
    auto *zamanlayici = new QTimer(qApp);
    zamanlayici->setInterval(10);
    QObject::connect(zamanlayici, &QTimer::timeout, zamanlayici, [zamanlayici, adim = std::move(adim)] {
        auto *w = qobject_cast<W *>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        zamanlayici->stop();
        zamanlayici->deleteLater();
        adim(w);
    });
    zamanlayici->start();
}

} // namespace kolvar::test
