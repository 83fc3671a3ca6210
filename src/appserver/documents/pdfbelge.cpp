#include "pdfbelge.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <cmath>

namespace kolvar::server {

namespace {

// Page furniture in points.
constexpr double kKenar = 42;          // left and right margins
constexpr double kUst = 28;            // above the page head
constexpr double kBasYuksekligi = 58;  // logo, company name and rule
constexpr double kAyakYuksekligi = 30; // rule and page number
constexpr double kAlt = 22;            // below the footer
constexpr double kLogo = 30;

const QColor kLacivert(0x2b, 0x4a, 0x6f);
const QColor kKirmizi(0xb2, 0x22, 0x22);
const QColor kCizgi(0x8a, 0x9b, 0xb0);
const QColor kBaslikZemini(0xe3, 0xe9, 0xf0);
const QColor kZebra(0xf5, 0xf7, 0xfa);
const QColor kGri(0x5a, 0x67, 0x75);

QString firmaAdi()
{
    return QStringLiteral("Kolvar Otomotiv B2B");
}

// The family of the document font, registered from the program's resources
// on first use. The font database is shared by every thread and locked by Qt.
QString belgeYazisi()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw BelgeHatasi("documents are drawn only in a QGuiApplication (the font database)");
    static const QString aile = [] {
        QString bulunan;
        for (const char *dosya : {":/kolvar/fonts/DejaVuSans.ttf", ":/kolvar/fonts/DejaVuSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(dosya));
            if (id >= 0 && bulunan.isEmpty())
                bulunan = QFontDatabase::applicationFontFamilies(id).value(0);
        }
        return bulunan;
    }();
    if (aile.isEmpty())
        throw BelgeHatasi("the document font (DejaVu Sans) is not among the program's resources");
    return aile;
}

// Qt's text layout takes the lengths of frames, tables and margins in pixels
// of the default resolution (from the primary screen, 96 offscreen) and
// scales them to the paint device; hence two units: layout lengths, and the
// pixels of the PDF device, which works at four times that resolution so that
// positions finer than a screen pixel stay exact.
int varsayilanCozunurluk()
{
    static const int dpi = [] {
        QFont f(belgeYazisi());
        f.setPointSize(72);
        const int d = QFontInfo(f).pixelSize();
        return d > 0 ? d : 96;
    }();
    return dpi;
}

int cozunurluk()
{
    return 4 * varsayilanCozunurluk();
}

// Points in the pixels of the PDF device (page furniture, page size).
double px(double nokta)
{
    return nokta * cozunurluk() / 72.0;
}

// Points as lengths of text formats (margins, borders, padding).
double lp(double nokta)
{
    return nokta * varsayilanCozunurluk() / 72.0;
}

QFont yazi(const QString &aile, double punto, bool kalin = false)
{
    QFont f(aile);
    f.setPointSizeF(punto);
    f.setBold(kalin);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The company mark: a white K over a red bar on a dark blue tile, drawn in
// a 100 x 100 box.
void logoCiz(QPainter &p, const QRectF &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(r.topLeft());
    p.scale(r.width() / 100.0, r.height() / 100.0);
    p.setPen(Qt::NoPen);
    p.setBrush(kLacivert);
    p.drawRoundedRect(QRectF(0, 0, 100, 100), 16, 16);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(24, 16, 15, 62));
    p.drawPolygon(QPolygonF({QPointF(39, 50), QPointF(63, 16), QPointF(81, 16), QPointF(49, 58)}));
    p.drawPolygon(QPolygonF({QPointF(46, 45), QPointF(56, 39), QPointF(82, 78), QPointF(64, 78)}));
    p.setBrush(kKirmizi);
    p.drawRect(QRectF(24, 84, 58, 6));
    p.restore();
}

void sayfaBasi(QPainter &p, const QRectF &sayfa, const QString &aile, const QString &baslik, bool ilkSayfa)
{
    const double sol = px(kKenar), sag = sayfa.width() - px(kKenar), ust = px(kUst), logo = px(kLogo);
    logoCiz(p, QRectF(sol, ust, logo, logo));
    const QRectF yazi1(sol + logo + px(10), ust, sag - sol - logo - px(10), logo);
    p.setPen(kLacivert);
    p.setFont(yazi(aile, 16, true));
    p.drawText(yazi1, Qt::AlignLeft | Qt::AlignVCenter, firmaAdi());
    if (!ilkSayfa && !baslik.isEmpty()) {
        p.setPen(kGri);
        p.setFont(yazi(aile, 8));
        p.drawText(yazi1, Qt::AlignRight | Qt::AlignVCenter, baslik);
    }
    const double y = ust + logo + px(9);
    p.setPen(QPen(kLacivert, px(1.2)));
    p.drawLine(QPointF(sol, y), QPointF(sag, y));
    p.setPen(QPen(kKirmizi, px(0.6)));
    p.drawLine(QPointF(sol, y + px(2.2)), QPointF(sag, y + px(2.2)));
}

void sayfaAyagi(QPainter &p, const QRectF &sayfa, const QString &aile, int no, int toplam)
{
    const double sol = px(kKenar), sag = sayfa.width() - px(kKenar);
    const double y = sayfa.height() - px(kAlt + kAyakYuksekligi) + px(8);
    p.setPen(QPen(kCizgi, px(0.5)));
    p.drawLine(QPointF(sol, y), QPointF(sag, y));
    p.setPen(kGri);
    p.setFont(yazi(aile, 8));
    p.drawText(QRectF(sol, y + px(4), sag - sol, px(14)), Qt::AlignRight | Qt::AlignTop,
               QStringLiteral("Sayfa %1 / %2").arg(no).arg(toplam));
}

// The layout may leave a line that follows a table across a page break;
// such a block starts the next page instead.
void bolunenBloklariTasi(QTextDocument &doc)
{
    const double h = doc.pageSize().height();
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        const QTextBlock b = it.currentBlock();
        if (it.currentFrame() || !b.isValid())
            continue;
        const QRectF r = doc.documentLayout()->blockBoundingRect(b);
        if (r.height() <= 0 || std::floor(r.top() / h) == std::floor((r.bottom() - 0.5) / h))
            continue;
        QTextCursor c(b);
        QTextBlockFormat f = c.blockFormat();
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        c.setBlockFormat(f);
    }
}

QTextTableFormat tabloBicimi(const QList<PdfBelge::Sutun> &sutunlar, int baslikSatiri)
{
    QTextTableFormat tf;
    // Collapsed borders give one even grid; from one pixel on the border also
    // rules the inside. (Separate cell borders would draw a long table about
    // three times faster, but as pairs of hair lines that viewers render
    // unevenly.)
    tf.setBorderCollapse(true);
    tf.setBorder(qMax(1.0, lp(0.75)));
    tf.setBorderBrush(kCizgi);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setCellPadding(lp(3.5));
    tf.setCellSpacing(0);
    tf.setHeaderRowCount(baslikSatiri);
    tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    double oranlar = 0;
    for (const PdfBelge::Sutun &s : sutunlar)
        oranlar += s.oran;
    QList<QTextLength> genislikler;
    for (const PdfBelge::Sutun &s : sutunlar)
        genislikler << QTextLength(QTextLength::PercentageLength, 100 * s.oran / oranlar);
    tf.setColumnWidthConstraints(genislikler);
    return tf;
}

// Lays the parts out one after the other in `doc`.
class Dizgici
{
public:
    // One edit block: the layout runs once at the end instead of after every
    // cell, which would make long tables quadratic.
    Dizgici(QTextDocument &doc, QString aile) : m_cursor(&doc), m_aile(std::move(aile))
    {
        m_cursor.beginEditBlock();
        m_hizalar[0].setAlignment(Qt::AlignLeft);
        m_hizalar[1].setAlignment(Qt::AlignRight);
        m_hucreYazisi[0].setFont(yazi(m_aile, 9));
        m_hucreYazisi[1].setFont(yazi(m_aile, 9, true));
    }
    ~Dizgici() { m_cursor.endEditBlock(); }

    void blok(const QString &metin, double punto, bool kalin, Qt::Alignment hiza, double ust, double alt,
              const QColor &renk = QColor())
    {
        QTextBlockFormat bf;
        bf.setAlignment(hiza);
        bf.setTopMargin(lp(ust + m_ekBosluk));
        bf.setBottomMargin(lp(alt));
        QTextCharFormat cf;
        cf.setFont(yazi(m_aile, punto, kalin));
        if (renk.isValid())
            cf.setForeground(renk);
        if (m_bos) {
            m_cursor.setBlockFormat(bf);
            m_cursor.setBlockCharFormat(cf);
        } else {
            m_cursor.insertBlock(bf, cf);
        }
        m_cursor.insertText(metin, cf);
        m_bos = false;
        m_ekBosluk = 0;
    }

    void bosluk(double nokta) { m_ekBosluk += nokta; }

    void tablo(const QList<PdfBelge::Sutun> &sutunlar, const QList<QStringList> &satirlar, bool basliklar,
               bool etiketler)
    {
        const int baslikSatiri = basliklar ? 1 : 0;
        if (sutunlar.isEmpty() || satirlar.size() + baslikSatiri == 0)
            return;
        QTextTableFormat tf = tabloBicimi(sutunlar, baslikSatiri);
        tf.setTopMargin(lp(5 + m_ekBosluk));
        tf.setBottomMargin(lp(4));
        if (!m_bos)
            m_cursor.insertBlock();
        QTextTable *t = m_cursor.insertTable(int(satirlar.size()) + baslikSatiri, int(sutunlar.size()), tf);
        if (basliklar) {
            for (int k = 0; k < sutunlar.size(); ++k)
                hucre(t, 0, k, sutunlar[k].baslik, true, sutunlar[k].hiza, kBaslikZemini);
        }
        for (int r = 0; r < satirlar.size(); ++r) {
            const QColor zemin = r % 2 ? kZebra : QColor();
            for (int k = 0; k < sutunlar.size(); ++k) {
                const bool etiket = etiketler && k == 0;
                hucre(t, r + baslikSatiri, k, satirlar[r].value(k), etiket, sutunlar[k].hiza,
                      etiket ? kBaslikZemini : zemin);
            }
        }
        // The block the document keeps after every table.
        m_cursor.movePosition(QTextCursor::End);
        m_bos = true;
        m_ekBosluk = 0;
    }

private:
    void hucre(QTextTable *t, int r, int k, const QString &metin, bool kalin, PdfBelge::Hiza hiza,
               const QColor &zemin)
    {
        QTextTableCell cell = t->cellAt(r, k);
        if (zemin.isValid()) {
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            cf.setBackground(zemin);
            cell.setFormat(cf);
        }
        QTextCursor c = cell.firstCursorPosition();
        c.setBlockFormat(m_hizalar[hiza == PdfBelge::Hiza::Sag]);
        c.insertText(metin, m_hucreYazisi[kalin]);
    }

    QTextCursor m_cursor;
    QString m_aile;
    QTextBlockFormat m_hizalar[2];    // left, right
    QTextCharFormat m_hucreYazisi[2]; // normal, bold
    bool m_bos = true;                // the cursor's block holds nothing yet
    double m_ekBosluk = 0;
};

} // namespace

PdfBelge::PdfBelge(QString baslik) : m_baslik(std::move(baslik)) {}

void PdfBelge::anaBaslik(const QString &metin)
{
    m_parcalar.append({Parca::AnaBaslik, metin});
}

void PdfBelge::altBaslik(const QString &metin)
{
    m_parcalar.append({Parca::AltBaslik, metin});
}

void PdfBelge::satir(const QString &metin, bool kalin)
{
    m_parcalar.append({Parca::Satir, metin, kalin});
}

void PdfBelge::bosluk(double nokta)
{
    m_parcalar.append({Parca::Bosluk, {}, false, nokta});
}

void PdfBelge::alanlar(const QList<std::pair<QString, QString>> &alanlar)
{
    Parca p{Parca::Alanlar};
    p.sutunlar = {{QString(), 32}, {QString(), 68}};
    for (const auto &[ad, deger] : alanlar)
        p.satirlar.append({ad, deger});
    m_parcalar.append(std::move(p));
}

void PdfBelge::tablo(const QList<Sutun> &sutunlar)
{
    Parca p{Parca::Tablo};
    p.sutunlar = sutunlar;
    m_parcalar.append(std::move(p));
}

void PdfBelge::tabloSatiri(const QStringList &hucreler)
{
    Q_ASSERT_X(!m_parcalar.isEmpty() && m_parcalar.last().tur == Parca::Tablo, "PdfBelge::tabloSatiri",
               "a row needs a table opened with tablo()");
    if (m_parcalar.isEmpty() || m_parcalar.last().tur != Parca::Tablo)
        tablo({});
    m_parcalar.last().satirlar.append(hucreler);
}

void PdfBelge::toplam(const QString &metin)
{
    m_parcalar.append({Parca::Toplam, metin, true});
}

QByteArray PdfBelge::pdf() const
{
    const QString aile = belgeYazisi();
    QByteArray cikti;
    QBuffer tampon(&cikti);
    tampon.open(QIODevice::WriteOnly);
    QPdfWriter yazici(&tampon);
    yazici.setResolution(cozunurluk());
    yazici.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    yazici.setTitle(m_baslik);
    yazici.setCreator(firmaAdi());
    const QRectF sayfa(0, 0, yazici.width(), yazici.height());
    const QRectF govde(px(kKenar), px(kUst + kBasYuksekligi), sayfa.width() - 2 * px(kKenar),
                       sayfa.height() - px(kUst + kBasYuksekligi + kAyakYuksekligi + kAlt));

    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&yazici);
    doc.setUseDesignMetrics(true);
    doc.setDocumentMargin(0);
    doc.setDefaultFont(yazi(aile, 9.5));
    doc.setPageSize(govde.size());
    doc.setUndoRedoEnabled(false);
    {
        Dizgici d(doc, aile);
        for (const Parca &p : m_parcalar) {
            switch (p.tur) {
            case Parca::AnaBaslik: d.blok(p.metin, 15, true, Qt::AlignLeft, 2, 8, kLacivert); break;
            case Parca::AltBaslik: d.blok(p.metin, 11, true, Qt::AlignLeft, 2, 2); break;
            case Parca::Satir: d.blok(p.metin, 9.5, p.kalin, Qt::AlignLeft, 1, 1); break;
            case Parca::Bosluk: d.bosluk(p.nokta); break;
            case Parca::Alanlar: d.tablo(p.sutunlar, p.satirlar, false, true); break;
            case Parca::Tablo: d.tablo(p.sutunlar, p.satirlar, true, false); break;
            case Parca::Toplam: d.blok(p.metin, 10.5, true, Qt::AlignRight, 3, 1); break;
            }
        }
    }

    bolunenBloklariTasi(doc);
    const int sayfalar = doc.pageCount();
    QPainter p;
    if (!p.begin(&yazici))
        throw BelgeHatasi("cannot start drawing a PDF");
    for (int i = 0; i < sayfalar; ++i) {
        if (i > 0)
            yazici.newPage();
        sayfaBasi(p, sayfa, aile, m_baslik, i == 0);
        p.save();
        p.translate(govde.left(), govde.top() - i * govde.height());
        doc.drawContents(&p, QRectF(0, i * govde.height(), govde.width(), govde.height()));
        p.restore();
        if (sayfalar > 1)
            sayfaAyagi(p, sayfa, aile, i + 1, sayfalar);
    }
    p.end();
    return cikti;
}

} // namespace kolvar::server
