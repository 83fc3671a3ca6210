/*
 * Builds the collection detail dialog: a grid over `TAH` and the "PDF Al", "Excel Kaydet" and
 * "Kapat" buttons, with "PDF Al" hidden at first. belgeyazClick downloads the receipt on a
 * background task over its own connection copy. The answer comes back on the dialog through Await,
 * which writes the file, reports any failure, opens the file and emits makbuzBitti.
 */
#include "ayrinti_tahsilatu.h"

#include "ekstrekolonlari.h"
#include "evrakpenceresi.h"
#include "makbuz.h"

#include <platform/async/async.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/datasethelpers.h>
#include <platform/dialogs/mesajver.h>
#include <platform/grid/datagrid.h>
#include <server/baglanti.h>
#include <server/cagrisonucu.h>

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kolvar {

Tayrinti_tahsilat::Tayrinti_tahsilat(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ayrinti_tahsilat"));
    setWindowTitle(QStringLiteral("Evrak Ayrıntı"));
    setModal(true);
    TAH = new ClientDataSet(this);
    TAH->setObjectName(QStringLiteral("TAH"));

    auto *root = new QVBoxLayout(this);
    cxGrid2 = EvrakIzgarasi(this, QStringLiteral("Tahsilat"), TahsilatKolonlari(), EvrakGorunumu(), TAH);
    root->addWidget(cxGrid2, 1);

    auto *tuslar = new QHBoxLayout;
    belgeyaz = new QPushButton(QStringLiteral("PDF Al"), this);
    belgeyaz->setObjectName(QStringLiteral("belgeyaz"));
    // Stays hidden until the opener shows it for a receipt.
    belgeyaz->hide();
    Button2 = new QPushButton(QStringLiteral("Excel Kaydet"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Kapat = new QPushButton(QStringLiteral("Kapat"), this);
    Kapat->setObjectName(QStringLiteral("Kapat"));
    tuslar->addWidget(belgeyaz);
    tuslar->addStretch(1);
    tuslar->addWidget(Button2);
    tuslar->addWidget(Kapat);
    root->addLayout(tuslar);

    connect(belgeyaz, &QPushButton::clicked, this, &Tayrinti_tahsilat::belgeyazClick);
    connect(Kapat, &QPushButton::clicked, this, &Tayrinti_tahsilat::KapatClick);
    connect(Button2, &QPushButton::clicked, this, &Tayrinti_tahsilat::Button2Click);
    resize(900, 300);
}

Tayrinti_tahsilat::~Tayrinti_tahsilat() = default;

void Tayrinti_tahsilat::EnIyile()
{
    OndalikBicimle(*TAH);
    cxGrid2->bestFit(); // the description whole
}

void Tayrinti_tahsilat::belgeyazClick()
{
    // The isEnabled check turns a second press during a download into a no-op, because the button
    // is turned off until the answer arrives.
    if (!con || sirano <= 0 || !belgeyaz->isEnabled())
        return;
    // An empty path means there is nowhere to write; the download still runs and then reports a
    // failure.
    const QString yol = MakbuzDosyasi(sirano);
    if (!yol.isEmpty() && QFile::exists(yol))
        QFile::remove(yol); // a viewer may hold it; then it is opened as it is
    // The window waits without freezing: the button is off and the cursor
    // busy over it until the answer is here.
    belgeyaz->setEnabled(false);
    setCursor(Qt::WaitCursor);
    // The document's bytes and the length the server reports for it through the out parameter.
    struct Makbuz {
        QByteArray akis;
        qint64 boy = 0;
    };
    // The background task owns a shared copy of the connection, and `sirano` is captured by value,
    // so changes to `con` or `sirano` meanwhile do not affect the running download.
    Async([bagc = std::shared_ptr<const DSConnection>(con->clone()), no = sirano] {
        return Cagir<Makbuz>(*bagc, Bildir::Hayir, [no](TServerMethods1Client &proxy) {
            Makbuz m;
            m.akis = proxy.SAnalPosPdfVer(no, m.boy);
            return m;
        });
    })->Await(this, [this, yol](CagriSonucu<Makbuz> r) {
        unsetCursor();
        belgeyaz->setEnabled(true);
        // No connection, a refusal or a short document: no file, one report.
        const bool yazildi = r.tamam() && !yol.isEmpty() && BelgeyiYaz(r.deger.akis, r.deger.boy, yol);
        if (!yazildi)
            MesajVer(kMakbuzAlinamadi, mkError, {mbOK}, mbOK, this);
        // The file is opened whenever it exists, even when this write failed, which covers an
        // older file that could not be removed.
        if (!yol.isEmpty() && QFile::exists(yol))
            BelgeyiAc(yol);
        // Emitted on every path that got past the guard, whether or not the file was written.
        Q_EMIT makbuzBitti(yazildi);
    });
}

void Tayrinti_tahsilat::KapatClick()
{
    close();
}

void Tayrinti_tahsilat::Button2Click()
{
    ExcelKaydet(*cxGrid2);
}

} // namespace kolvar
