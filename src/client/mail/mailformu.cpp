/*
 * Builds the "Mail Gönder" dialog and sends its subject and body through the server in the
 * background. Button2Click checks both fields, disables "Gönder", and turns the body's lines into
 * one comma-separated text with VirgulMetni. It then hands the send to a worker, whose answer
 * comes back on the dialog's thread to be reported, after which the button is enabled again. The
 * disabled button is the only busy state: gonderiliyor reads it, and "Kapat", Escape and the close
 * button do nothing until the button is enabled again.
 */
#include "mailformu.h"

#include "tuslar.h"

#include <platform/async/async.h>
#include <platform/dialogs/mesajver.h>
#include <platform/machine/machineidentity.h>
#include <server/cagrisonucu.h>

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QThread>

namespace kolvar {

// Each line becomes one item. An item holding a space, control character, comma or double quote is
// wrapped in quotes with its own quotes doubled, so ["a", "b c", "x\"y"] gives a,"b c","x""y". An
// empty line stays an empty item.
QString VirgulMetni(const QStringList &satirlar)
{
    QStringList ogeler;
    ogeler.reserve(satirlar.size());
    for (const QString &s : satirlar) {
        bool tirnakli = false;
        for (const QChar c : s)
            tirnakli = tirnakli || c.unicode() <= 0x20 || c == u',' || c == u'"';
        if (tirnakli)
            ogeler << u'"' + QString(s).replace(u'"', QStringLiteral("\"\"")) + u'"';
        else
            ogeler << s;
    }
    return ogeler.join(u',');
}

// The dialog works on its own clone of the connection and its own copy of the session record. The
// computer id is read once and used for every send.
Tmailform::Tmailform(QWidget *owner, const TSonucBilgisi &b, const DSConnection &c)
    : QDialog(owner), con(c.clone()), m_idsi(BilgisayarIdAl())
{
    Bilgim.Kopyala(b);
    setObjectName(QStringLiteral("mailform"));
    setWindowTitle(QStringLiteral("Mail Gönder"));

    auto *grid = new QGridLayout(this);
    auto *l1 = new QLabel(QStringLiteral("Konu:"), this);
    baslik = new QLineEdit(this);
    baslik->setObjectName(QStringLiteral("baslik"));
    l1->setBuddy(baslik);
    auto *l2 = new QLabel(QStringLiteral("Mail:"), this);
    konu = new QPlainTextEdit(this);
    konu->setObjectName(QStringLiteral("konu"));
    konu->setLineWrapMode(QPlainTextEdit::NoWrap);
    konu->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    konu->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    konu->setTabChangesFocus(true);
    konu->setAccessibleName(QStringLiteral("Mail"));
    l2->setBuddy(konu);
    grid->addWidget(l1, 0, 0, Qt::AlignRight);
    grid->addWidget(baslik, 0, 1);
    grid->addWidget(l2, 1, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(konu, 1, 1);

    grid->addLayout(GonderKapatSatiri(this, &Button2, &Button1), 2, 0, 1, 2);
    grid->setRowStretch(1, 1);
    connect(Button2, &QPushButton::clicked, this, &Tmailform::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &Tmailform::Button1Click);
    resize(560, 420);
    baslik->setFocus();
}

Tmailform::~Tmailform() = default;

bool Tmailform::MailKontrol()
{
    if (baslik->text().trimmed().isEmpty()) {
        baslik->selectAll();
        baslik->setFocus();
        MesajVer(QStringLiteral("Lütfen Başlık Giriniz !"), mkWarning, {mbOK}, mbOK, this);
        return false;
    }
    if (konu->toPlainText().trimmed().isEmpty()) {
        konu->selectAll();
        konu->setFocus();
        MesajVer(QStringLiteral("Lütfen Konu Giriniz !"), mkWarning, {mbOK}, mbOK, this);
        return false;
    }
    return true;
}

// Runs on the worker thread and touches no widget. The sender's details come from this computer's
// customer record on the server, not from the dialog. Returns true for a failure: a call that did
// not succeed, or no record found.
bool Tmailform::MailGonder(DSConnection &con, const QString &idsi, const QString &baslik, const QString &konu)
{
    const CagriSonucu<bool> r = BaglantiylaCagir<bool>(con, Bildir::Evet, [&](TServerMethods1Client &p) {
        const TMobilCariBilgisi *m = p.MobilCariBilgisiGetir(0, idsi);
        if (!m)
            return false;
        p.MailGonserCariNormal(idsi, baslik, m->CARIADI(), m->ADRES1(), m->ADRES2(), m->ILCE(), m->SEHIR(),
                               m->TEL1(), m->FAX1(), m->VERGIDAIRESI(), m->VERGINO(), m->YETKILI(),
                               m->KULLANICIADI(), m->SIFRE(), m->MAIL(), QString(), konu);
        return true;
    });
    return !(r.tamam() && r.deger);
}

void Tmailform::Button2Click()
{
    if (!MailKontrol())
        return;
    Button2->setEnabled(false);
    // Each block of the document is one line, so each line break in the body makes one item.
    QStringList satirlar;
    for (QTextBlock b = konu->document()->begin(); b.isValid(); b = b.next())
        satirlar << b.text();
    // The worker gets copies of the id, subject and body text, so it reads no widget.
    Async([con = con, idsi = m_idsi, baslik = baslik->text(), govde = VirgulMetni(satirlar)] {
        return MailGonder(*con, idsi, baslik, govde);
    })->Await(this, [this](bool hata) {
        Q_ASSERT(QThread::currentThread() == thread());
        if (hata)
            MesajVer(kMailHatasi, mkError, {mbOK}, mbOK, this);
        else
            MesajVer(kMailGonderildi, mkInformation, {mbOK}, mbOK, this);
        // Enabled only after the message box is closed, so the window cannot be closed while the
        // box shows.
        Button2->setEnabled(true);
        emit gonderimBitti(hata);
    });
}

bool Tmailform::gonderiliyor() const
{
    return !Button2->isEnabled();
}

void Tmailform::Button1Click()
{
    if (!gonderiliyor())
        close();
}

void Tmailform::reject()
{
    // Escape and the title bar's close button wait for the send like "Kapat".
    if (!gonderiliyor())
        QDialog::reject();
}

void Tmailform::closeEvent(QCloseEvent *event)
{
    if (gonderiliyor())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace kolvar
