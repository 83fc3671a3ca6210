#pragma once

#include <server/oturum.h>

#include <QObject>
#include <QPointer>

class QWidget;

namespace kolvar {

class Tbakiyesiparisler;

// Where the balances window is opened from; each place shows its own
// columns and menu items for the account type.
enum class BakiyeAcilisi {
    Sekme,    // embedded in the "Bakiyeler" tab, the session's account
    Modal,    // "Sipariş Bakiyeleriniz", the session's account
    Temsilci, // a representative's chosen customer, maximized
};

// Shows the columns and the price change an opening offers to the
// signed-in account type `musteriTipi`.
void BakiyeKolonlariUyarla(Tbakiyesiparisler &w, BakiyeAcilisi acilis, int musteriTipi);

// Opens the balances of account `carino` modally, loaded, and frees the
// window when it closes. The session's record goes to the server with
// CARINO replaced; the account type is always the signed-in user's.
void BakiyeSiparislerAc(QWidget *owner, const Oturum &oturum, BakiyeAcilisi acilis, int carino);

// The "Bakiyeler" tab: every showing embeds a fresh, freshly loaded
// balances window for the session's account; leaving the tab frees it.
class BakiyelerSekmesi : public QObject
{
    Q_OBJECT
public:
    BakiyelerSekmesi(const Oturum &oturum, QWidget *sayfa, QObject *parent);
    ~BakiyelerSekmesi() override;

    void sTabbakiyelerShow();
    void sTabbakiyelerHide();
    Tbakiyesiparisler *benimbakiyesiparisler() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Oturum m_oturum;
    QWidget *m_sayfa;
    QPointer<Tbakiyesiparisler> m_pencere;
};

} // namespace kolvar
