#pragma once

#include <platform/connection/dsconnection.h>
#include <server/proxim.h>

#include <QString>

#include <functional>

namespace kolvar {

// The report of a connection that could not be made.
inline const QString kBaglantiKurulamiyor = QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!");

// Whether a connection that cannot be made is shown to the user.
enum class Bildir { Hayir, Evet };

// (Re)opens `connection`: closes it, then up to 11 attempts, each failure
// followed by a 500 ms pause. With Bildir::Evet a final failure is shown to the
// user (on the UI thread; a worker waits for it). True = open. A server
// certificate that does not verify ends the attempts at once; its reason
// is what the user is shown, and what *reason receives.
bool BaglantiKur(DSConnection *connection, Bildir bildir, QString *reason = nullptr);

// The pause between attempts; tests replace it so failures do not take
// 5.5 s. Empty restores the default (sleeping the calling thread).
void setRetryPause(std::function<void(int ms)> pause);

} // namespace kolvar
