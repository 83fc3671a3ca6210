/*
 * Builds the advert viewer and pages through adverts one server load at a time. Ac clones the
 * connection into a shared pointer and starts advert 1. REsimGoster locks navigation, runs
 * ReklamYukle on a worker with that shared copy and applies its result back on this object's
 * thread, tracked by m_iz. The buttons and arrow keys move `sirasi` between 1 and `adet`.
 * AcilisReklamGoster runs the viewer modally and follows the target only after the viewer is
 * destroyed.
 */
#include "acilisreklamu.h"

#include "hexcoz.h"
#include "zoomluresim.h"

#include <server/baglanti.h>
#include <transfer/mobilstokunit.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

namespace kolvar {

Tacilisreklam::Tacilisreklam(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("acilisreklam"));
    setWindowTitle(QString());
    setModal(true);
    resize(820, 620);
    auto *col = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont f = Label1->font();
    f.setPixelSize(18);
    f.setBold(true);
    Label1->setFont(f);
    col->addWidget(Label1);
    cxImage1 = new ZoomluResim(this);
    cxImage1->setObjectName(QStringLiteral("cxImage1"));
    cxImage1->setAccessibleName(QStringLiteral("Reklam"));
    col->addWidget(cxImage1, 1);

    auto *alt = new QHBoxLayout;
    // NoFocus keeps keyboard focus on the dialog itself, so the arrow keys reach keyPressEvent
    // rather than a focused button.
    const auto dugme = [&](const char *name, const QString &text, QStyle::StandardPixmap icon) {
        auto *b = new QPushButton(style()->standardIcon(icon), text, this);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        alt->addWidget(b);
        return b;
    };
    Button1 = dugme("Button1", QString(), QStyle::SP_ArrowLeft);
    Button1->setAccessibleName(QStringLiteral("Önceki"));
    Button1->setToolTip(QStringLiteral("Önceki"));
    Button2 = dugme("Button2", QString(), QStyle::SP_ArrowRight);
    Button2->setAccessibleName(QStringLiteral("Sonraki"));
    Button2->setToolTip(QStringLiteral("Sonraki"));
    gifstokara = new QLabel(this);
    gifstokara->setObjectName(QStringLiteral("gifstokara"));
    gifstokara->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(20, 20));
    gifstokara->setToolTip(QStringLiteral("Yükleniyor..."));
    gifstokara->hide();
    alt->addWidget(gifstokara);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    alt->addWidget(Label2, 1);
    Button1xxx = dugme("Button1xxx", QStringLiteral("Kapat"), QStyle::SP_DialogCloseButton);
    col->addLayout(alt);

    connect(Button1, &QPushButton::clicked, this, &Tacilisreklam::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tacilisreklam::Button2Click);
    connect(Button1xxx, &QPushButton::clicked, this, &Tacilisreklam::Button1xxxClick);
    connect(cxImage1, &ZoomluResim::tiklandi, this, &Tacilisreklam::cxImage1Click);
    // No child takes focus, so the dialog must accept it to receive key presses.
    setFocusPolicy(Qt::StrongFocus);
}

// A load still running holds its own share of the connection; its answer
// finds no viewer and is dropped.
Tacilisreklam::~Tacilisreklam() = default;

void Tacilisreklam::Ac(const TSonucBilgisi &b, const DSConnection &c)
{
    // Each Ac replaces m_con; a load already running keeps the copy it captured.
    m_con = std::shared_ptr<DSConnection>(c.clone());
    m_bilgim = std::make_unique<TSonucBilgisi>();
    m_bilgim->Kopyala(b);
    sirasi = 1;
    REsimGoster(sirasi);
}

Tacilisreklam::Reklam Tacilisreklam::ReklamYukle(DSConnection &con, int i)
{
    Reklam r;
    // A failed connect returns an empty Reklam, so the viewer keeps whatever it already shows.
    if (!BaglantiKur(&con, Bildir::Evet))
        return r;
    // The guard closes the connection on every exit after connecting: the early return, a normal
    // end and each caught exception.
    const auto kapat = qScopeGuard([&con] { con.close(); });
    try {
        TServerMethods1Client p(&con);
        // The count is asked first, so `adet` can arrive even when advert `i` does not.
        r.adet = p.AcilisReklamAdet();
        // The server counts from 0: advert 1 is asked as index 0.
        const TAcilisEkran *e = p.AcilisREklamVer(i - 1);
        if (!e)
            return r;
        r.alindi = true;
        r.baslik = e->Baslik();
        r.arama = e->Arama();
        const QByteArray bytes = HexCoz(e->Resim());
        // Only a JPEG is decoded; any other format leaves `resim` null while the title and target
        // still count as received.
        if (resimBicimi(bytes) == "jpeg")
            r.resim = QImage::fromData(bytes, "JPEG");
    } catch (const ServerError &) {
    } catch (const ConnectionError &) {
    } catch (const HexHatasi &) {
    }
    // An exception leaves a partial result. If AcilisREklamVer throws, `adet` is set but `alindi`
    // stays false; if HexCoz throws, `alindi`, title and target are set but the picture is null.
    return r;
}

void Tacilisreklam::REsimGoster(int i)
{
    // The buttons stay off until the answer arrives, so a click cannot start a second load;
    // keyPressEvent checks yukleniyor for the same reason.
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    gifstokara->show();
    Async([con = m_con, i] { return ReklamYukle(*con, i); })->Izle(m_iz)->Await(this, [this](Reklam r) {
        Q_ASSERT(QThread::currentThread() == thread());
        // The count is taken even when the advert itself failed.
        if (r.adet)
            adet = *r.adet;
        if (r.alindi) {
            Label1->setText(r.baslik);
            // A null picture leaves the previous image on screen.
            if (!r.resim.isNull())
                cxImage1->setImage(r.resim);
            sayacYaz();
            // Title, counter and target change only together. When nothing was received, the
            // previous advert's title, picture and target stay.
            arama = r.arama;
        }
        // The controls come back whatever the outcome, and yuklendi fires after every load.
        Button1->setEnabled(true);
        Button2->setEnabled(true);
        gifstokara->hide();
        emit yuklendi();
    });
}

void Tacilisreklam::sayacYaz()
{
    // For example, page 2 of 5 reads "2 / 5".
    Label2->setText(QStringLiteral("%1 / %2").arg(sirasi).arg(adet));
}

void Tacilisreklam::Button1Click()
{
    // The first page is the lower bound; there is no wrap to the last page.
    if (sirasi == 1)
        return;
    --sirasi;
    REsimGoster(sirasi);
    // The counter shows the new position at once; a successful load writes it again.
    sayacYaz();
}

void Tacilisreklam::Button2Click()
{
    // Without a count (its call failed) there is no page past this one.
    if (sirasi >= adet)
        return;
    // For example, with adet 3 and sirasi 2, this moves to 3; a further click at 3 is refused by
    // the check above.
    ++sirasi;
    REsimGoster(sirasi);
    sayacYaz();
}

void Tacilisreklam::Button1xxxClick()
{
    done(QDialog::Rejected);
}

void Tacilisreklam::cxImage1Click()
{
    // A blank target closes as Rejected, so AcilisReklamGoster follows nothing.
    done(arama.trimmed().isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

void Tacilisreklam::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        if (!yukleniyor())
            Button1Click();
        break;
    case Qt::Key_Right:
        if (!yukleniyor())
            Button2Click();
        break;
    // Every other key closes with Rejected, Escape and Enter included.
    default: done(QDialog::Rejected); break;
    }
    // The event is accepted so it does not travel on to the parent.
    event->accept();
}

void AcilisReklamGoster(QWidget *owner, const Oturum &oturum, const Yonlendirme &yon)
{
    QString hedef;
    {
        // The inner block destroys the viewer before HedefeGit runs; the target is copied out
        // first.
        Tacilisreklam viewer(owner);
        viewer.Ac(oturum.bilgi(), oturum.bagc());
        if (viewer.exec() == QDialog::Accepted)
            hedef = viewer.arama;
    }
    if (!hedef.isEmpty())
        HedefeGit(hedef, yon);
}

} // namespace kolvar
