/*
 * Builds the account-request dialog: an embedded browser filling the window, a close button
 * beneath it, and centring on the screen when shown. TarayiciHazirla prepares the process for the
 * browser.
 */
#include "formistekyeniu.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <unistd.h>

namespace kolvar {

Tformistekyeni::Tformistekyeni(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("formistekyeni"));
    auto *root = new QVBoxLayout(this);
    // Zero margins and spacing let the page reach the window's edges.
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    sitem = new QWebEngineView(this);
    sitem->setObjectName(QStringLiteral("sitem"));
    sitem->setAccessibleName(QStringLiteral("İstek Formu"));
    root->addWidget(sitem, 1);

    auto *alt = new QWidget(this);
    alt->setObjectName(QStringLiteral("Panel1"));
    auto *satir = new QHBoxLayout(alt);
    Button1 = new QPushButton(QStringLiteral("Kapat"), alt);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Without auto-default the close button never becomes the dialog's default button, so Return
    // does not close the window.
    Button1->setAutoDefault(false);
    satir->addWidget(Button1);
    satir->addStretch(1);
    root->addWidget(alt);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 700);
}

void Tformistekyeni::showEvent(QShowEvent *event)
{
    // Centred on the screen, not on the login window that opens it.
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    // The move happens before the base handler runs, so the window first appears already centred,
    // using the size set by resize.
    QDialog::showEvent(event);
}

// Only an effective user of 0 gets the sandbox switched off, and a value already in the
// environment is never overwritten.
void TarayiciHazirla()
{
    // Qt WebEngine needs shared OpenGL contexts requested before the application object is
    // created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The browser's sandbox refuses to start for the superuser.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace kolvar
