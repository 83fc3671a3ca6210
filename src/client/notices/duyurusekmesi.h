#pragma once

#include "duyurumodeli.h"
#include "hedef.h"

#include <platform/async/async.h>
#include <platform/window/sekme.h>
#include <server/oturum.h>

#include <QObject>

#include <optional>

class QTableView;

namespace kolvar {

// The "Duyurular" tab: the vendor's announcement pictures one under the
// other, loaded on every showing; a double click follows an announcement.
class DuyuruSekmesi : public QObject
{
    Q_OBJECT
public:
    DuyuruSekmesi(const Oturum &oturum, const Sekme &sekme, Yonlendirme yon, QObject *parent);

    // What one load brought: the list, or nothing (the previous list stays).
    struct Yukleme {
        bool baglantiYok = false;
        QString red; // the server's text when it refused
        std::optional<QList<Duyuru>> liste;
    };
    // A worker's load: the call on a copy of the connection, pictures decoded.
    static Yukleme DuyurulariAl(const DSConnection &bagc);

    void sTabSheetduyuruShow();
    void cxGridduyuruBandedDuyuruDblClick();

    QTableView *cxGridduyuru = nullptr;
    DuyuruModeli *model() const { return m_model; }

Q_SIGNALS:
    // A load ended (failed or not).
    void yuklendi(bool hata);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Oturum m_oturum;
    Sekme m_sekme;
    Yonlendirme m_yon;
    DuyuruModeli *m_model;
    IsIzi m_iz;
};

} // namespace kolvar
