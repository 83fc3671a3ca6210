#pragma once

#include "hedef.h"

#include <platform/async/async.h>
#include <server/oturum.h>

#include <QDialog>
#include <QImage>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace kolvar {

class ZoomluResim;

// The opening adverts: one picture page at a time, leafed with the buttons
// or the arrow keys (no wrap-around); any other key closes. A click on a
// picture with a target closes with OK and the target in `arama`.
class Tacilisreklam : public QDialog
{
    Q_OBJECT
public:
    explicit Tacilisreklam(QWidget *owner);
    ~Tacilisreklam() override;

    // Takes its own copies of the session record and the connection and
    // starts loading advert 1.
    void Ac(const TSonucBilgisi &b, const DSConnection &c);

    // What one load brought; what is missing stays as it was shown.
    struct Reklam {
        std::optional<int> adet;
        bool alindi = false;
        QString baslik;
        QString arama;
        QImage resim; // null when not a JPEG
    };
    // Worker: advert `i` (1-based) over `con`, errors swallowed.
    static Reklam ReklamYukle(DSConnection &con, int i);
    void REsimGoster(int i);
    bool yukleniyor() const { return m_iz.suruyor(); }

    void Button1Click(); // previous
    void Button2Click(); // next
    void Button1xxxClick();
    void cxImage1Click();

    int adet = 0;
    int sirasi = 1;
    QString arama;

    QLabel *Label1 = nullptr;
    ZoomluResim *cxImage1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QLabel *gifstokara = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *Button1xxx = nullptr;

Q_SIGNALS:
    void yuklendi();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void sayacYaz();

    std::shared_ptr<DSConnection> m_con;
    std::unique_ptr<TSonucBilgisi> m_bilgim;
    IsIzi m_iz;
};

// After the start-time job: opens the viewer over `owner` and follows the
// advert picked there once the viewer is gone.
void AcilisReklamGoster(QWidget *owner, const Oturum &oturum, const Yonlendirme &yon);

} // namespace kolvar
