#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace kolvar {

// One tab of the main window as the subsystem filling it sees it: its page,
// its busy animation, its caption and a way to bring it to the front. The
// main window fills it in; the subsystem never reaches the window itself.
struct Sekme {
    QWidget *sayfa = nullptr;
    QPointer<QWidget> mesgul; // may be null
    std::function<void(const QString &baslik)> baslik;
    std::function<void()> oneGetir;
};

} // namespace kolvar
