/*
 * Downloads the client installer from the update host in a progress dialog, saves it in the local
 * data folder and starts it with /silent. Showing the dialog posts FormActivate, which runs the
 * download in a nested event loop while NetHTTPClient1ReceiveData updates the label and bar. A
 * network, HTTP or write failure goes to NetHTTPClient1RequestError, which reports it and rejects
 * the dialog. The launcher is a process-wide function that setKurulumBaslatici replaces; when it
 * is empty the installer is started as a detached process.
 */
#include "dosyaindiru.h"

#include "girisformu.h"

#include <platform/dialogs/mesajver.h>
#include <platform/machine/machineidentity.h>
#include <platform/surec.h>
#include <server/adresler.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kolvar {

namespace {

Tdosyaindir::KurulumBaslatici &baslatici()
{
    // One launcher shared by every dialog; an empty function selects the default start.
    static Tdosyaindir::KurulumBaslatici f;
    return f;
}

} // namespace

QString IndirmeBilgisi(qint64 alinan, qint64 toplam, const QLocale &locale)
{
    // Without a known total there is no percentage to show, and the division below would be by
    // zero.
    if (toplam <= 0)
        return {};
    const double yuzde = double(alinan) / double(toplam) * 100.0;
    const auto mb = [](qint64 n) { return double(n) / 1024.0 / 1024.0; };
    // For 5 MiB of 10 MiB in a locale that uses '.', this reads "Bilgi: %50.00  İndirilen:
    // 5.00/10.00 Mb".
    return QStringLiteral("Bilgi: %") + locale.toString(yuzde, 'f', 2) + QStringLiteral("  İndirilen: ") +
           locale.toString(mb(alinan), 'f', 2) + QLatin1Char('/') + locale.toString(mb(toplam), 'f', 2) +
           QStringLiteral(" Mb");
}

Tdosyaindir::Tdosyaindir(QWidget *owner, int y) : QDialog(owner)
{
    setObjectName(QStringLiteral("dosyaindir"));
    setWindowTitle(QStringLiteral("Dosya İndir"));
    resize(560, 300);

    auto *root = new QVBoxLayout(this);
    sLabel1 = new QLabel(this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->setAlignment(Qt::AlignCenter);
    sLabel1->setWordWrap(true);
    sLabel1->setStyleSheet(QStringLiteral("font-size: 27px; color: rgb(67, 77, 88);"));
    sLabel1->setText(QStringLiteral("Kolvar Otomotiv B2B Programının\r\nYeni versiyonu indirilecektir\r\n"
                                    "Lütfen Bekleyiniz...!\r\nVersion: ") +
                     QString::number(y) + QLatin1Char('-') + QString::number(ISTEMCI_SURUMU));
    root->addWidget(sLabel1, 1);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *col = new QVBoxLayout(panel);
    bilgi = new QLabel(QStringLiteral("bilgi"), panel);
    bilgi->setObjectName(QStringLiteral("bilgi"));
    bilgi->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold;"));
    ProgressBar1 = new QProgressBar(panel);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0..1 at value 0 shows an empty bar until the first progress report sets the real
    // maximum.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    col->addWidget(bilgi);
    col->addWidget(ProgressBar1);
    root->addWidget(panel);

    // The installer's address follows the update host and the tls setting: the scheme, then
    // guncelleme, then the fixed path.
    m_url = QUrl(adresler().webAdresi(adresler().guncelleme) + QStringLiteral("/exe/KolvarSetup.exe"));
}

void Tdosyaindir::setKurulumBaslatici(KurulumBaslatici f)
{
    baslatici() = std::move(f);
}

void Tdosyaindir::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Posting FormActivate to the event loop lets the dialog appear before the blocking download
    // begins.
    QTimer::singleShot(0, this, &Tdosyaindir::FormActivate);
}

void Tdosyaindir::FormActivate()
{
    // Showing the dialog again must not download and start the installer a second time.
    if (m_basladi)
        return;
    m_basladi = true;

    const QString hedef = QDir(YerelVeriKlasoru()).filePath(QStringLiteral("KolvarSetup.exe"));
    // Removing the old copy first means a failed download never leaves an earlier installer at
    // that path.
    QFile::remove(hedef);

    QNetworkAccessManager nam;
    nam.setTransferTimeout(60000);
    QNetworkRequest req(m_url);
    req.setRawHeader("Accept",
                     "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8");
    // Accept-Encoding "gzip, deflate" is sent by the network layer itself,
    // which then also unpacks the body: the saved file is the installer.
    req.setRawHeader("Accept-Language", "en-US,tr-TR;q=0.8,tr;q=0.6,en;q=0.4");
    req.setRawHeader("User-Agent",
                     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                     "Gecko) Chrome/60.0.3112.32 Safari/537.36");
    // With manual cookie control the network layer neither loads nor saves cookies for this
    // request.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Redirects are followed, except those that go from HTTPS down to HTTP.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    // The window stays painted while the download runs; closing it does not
    // stop the download.
    QNetworkReply *reply = nam.get(req);
    connect(reply, &QNetworkReply::downloadProgress, this, &Tdosyaindir::NetHTTPClient1ReceiveData);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 means no HTTP status was reported, and that alone is not treated as a failure.
    if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status > 299))) {
        // An error page must never be saved and started as the installer.
        const QString hata =
            reply->error() != QNetworkReply::NoError
                ? reply->errorString()
                : QString::number(status) + QLatin1Char(' ') +
                      reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        reply->deleteLater();
        NetHTTPClient1RequestError(hata);
        return;
    }
    const QByteArray body = reply->readAll();
    reply->deleteLater();

    QFile file(hedef);
    // A short write counts as a failure, just as a failed open does.
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size()) {
        NetHTTPClient1RequestError(file.errorString());
        return;
    }
    file.close();
    // The execute bits let the saved file start as a program on file systems that check them.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);

    const QStringList args{QStringLiteral("/silent")};
    if (baslatici())
        baslatici()(hedef, args);
    else
        QProcess::startDetached(hedef, args);
    // SurecBitir(0) runs only after the installer has been handed to the launcher.
    SurecBitir(0);
    accept();
}

void Tdosyaindir::NetHTTPClient1ReceiveData(qint64 readCount, qint64 contentLength)
{
    // Progress without a total length leaves the label and the bar as they were.
    if (contentLength <= 0)
        return;
    bilgi->setText(IndirmeBilgisi(readCount, contentLength, QLocale()));
    // The bar takes int values, so sizes above INT_MAX are clamped.
    ProgressBar1->setMaximum(int(qMin<qint64>(contentLength, INT_MAX)));
    ProgressBar1->setValue(int(qMin<qint64>(readCount, INT_MAX)));
}

void Tdosyaindir::NetHTTPClient1RequestError(const QString &error)
{
    MesajVer(QStringLiteral("Hata Oluştu !\r\nHata: ") + error, 1, {mbOK}, mbOK);
    // The same SurecBitir(0) as on success, followed by reject instead of accept.
    SurecBitir(0);
    reject();
}

} // namespace kolvar
