#pragma once

#include <platform/connection/dsconnection.h>
#include <transfer/baglantiu.h>

#include <memory>

namespace kolvar {

// The signed-in session as a subsystem sees it: the main connection, from
// which workers take copies, and the session record, read only. The main
// window owns both; a subsystem never reaches the window itself.
class Oturum
{
public:
    Oturum(DSConnection *bagc, const TSonucBilgisi *bilgi) : m_bagc(bagc), m_bilgi(bilgi) {}

    // The main connection, for short calls on the UI thread.
    DSConnection &bagc() const { return *m_bagc; }
    // A copy for a worker: taken on the UI thread, then used by the worker only.
    std::shared_ptr<const DSConnection> kopya() const
    {
        return std::shared_ptr<const DSConnection>(m_bagc->clone());
    }
    const TSonucBilgisi &bilgi() const { return *m_bilgi; }
    // A copy of the record for a call that consumes one.
    std::unique_ptr<TSonucBilgisi> bilgiKopyasi() const
    {
        auto b = std::make_unique<TSonucBilgisi>();
        b->Kopyala(*m_bilgi);
        return b;
    }

private:
    DSConnection *m_bagc;
    const TSonucBilgisi *m_bilgi;
};

} // namespace kolvar
