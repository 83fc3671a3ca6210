/*
 * Builds a one-page payment receipt and a table report of any length with PdfBelge, then inspects
 * the bytes with the poppler command-line tools. The checks cover extracted text, embedded fonts,
 * page sizes, page numbering, word boxes for column alignment, and output drawn on several threads
 * at once. The helpers make the two documents and pick one by a row's name. The POPPLER macro runs
 * a tool and skips the test when the tool is missing, and sayfaSayisi reads the page count from
 * pdfinfo. Each test builds its documents fresh and judges only what the tools print.
 */
#include "support/poppler.h"

#include <documents/pdfbelge.h>

#include <QRegularExpression>
#include <QTest>
#include <QtConcurrent>

using namespace kolvar::server;
using namespace kolvar::testing;

namespace {

// The Turkish letters outside ASCII, in both cases, used in the receipt description and in every
// even row of the report.
const QString kHarfler = QStringLiteral("çğıİöşüÇĞÖŞÜ");

PdfBelge makbuz()
{
    PdfBelge pdf(QStringLiteral("Sanal POS Ödeme Makbuzu 7"));
    pdf.anaBaslik(QStringLiteral("SANAL POS ÖDEME MAKBUZU"));
    pdf.alanlar({{QStringLiteral("Makbuz No"), QStringLiteral("7")},
                 {QStringLiteral("Cari Adı"), QStringLiteral("ÇAĞDAŞ OTO YEDEK PARÇA")},
                 {QStringLiteral("Kart Sahibi"), QStringLiteral("ŞÜKRÜ ÖZTÜRK")},
                 {QStringLiteral("Açıklama"), QStringLiteral("harfler: ") + kHarfler}});
    pdf.toplam(QStringLiteral("Tutar: 1.234,56 TL"));
    pdf.satir(QStringLiteral("Ödemeniz için teşekkür ederiz."));
    return pdf;
}

QString evrak(int i)
{
    // Zero-padded to four digits, so 7 gives EVR-0007; no number is then contained in another, and
    // counting EVR-0001 cannot also match EVR-0010.
    return QStringLiteral("EVR-%1").arg(i, 4, 10, QLatin1Char('0'));
}

// A statement-like report; amounts of different widths so that alignment
// shows.
PdfBelge rapor(int satirlar)
{
    PdfBelge pdf(QStringLiteral("Cari Alış Satış Tablosu"));
    pdf.anaBaslik(QStringLiteral("Cari Alış Satış Tablosu (Satıcılı)"));
    pdf.altBaslik(QStringLiteral("120.01.007 - ÇAĞDAŞ OTO"));
    pdf.satir(QStringLiteral("Tarih: 01.11.2026 - 30.11.2026"));
    // The two amount columns use PdfBelge::Hiza::Sag, the alignment that amountsAreRightAligned
    // measures.
    pdf.tablo({{QStringLiteral("Tarih"), 1.3},
               {QStringLiteral("Tür Adı"), 2.6},
               {QStringLiteral("Evrak No"), 1.9},
               {QStringLiteral("Borç"), 1.6, PdfBelge::Hiza::Sag},
               {QStringLiteral("Alacak"), 1.6, PdfBelge::Hiza::Sag}});
    for (int i = 1; i <= satirlar; ++i) {
        // Odd rows take a plain type name and even rows the letters. Borç is 5,00 except on every
        // third row, so rows 3 and 6 of rapor(6) get 1.234.567,89.
        pdf.tabloSatiri({QStringLiteral("05.11.2026"), i % 2 ? QStringLiteral("Satış Faturası") : kHarfler,
                         evrak(i), i % 3 ? QStringLiteral("5,00") : QStringLiteral("1.234.567,89"),
                         QStringLiteral("0,00")});
    }
    pdf.toplam(QStringLiteral("Bakiye: 70,00 (B)"));
    return pdf;
}

PdfBelge belge(const QString &tur)
{
    // receipt gives the receipt, long report gives 150 rows, and any other name gives 3 rows.
    return tur == u"receipt" ? makbuz() : rapor(tur == u"long report" ? 150 : 3);
}

// Declares var in the enclosing scope and leaves the test through QSKIP when poppler returns a
// null string; arguments that contain commas must be wrapped in parentheses to stay one macro
// argument.
#define POPPLER(var, arac, args, pdf)                                                                        \
    const QString var = poppler(QStringLiteral(arac), pdf, args);                                            \
    if (var.isNull())                                                                                        \
        QSKIP(arac " (poppler-utils) is not installed");

int sayfaSayisi(const QByteArray &pdf)
{
    // When pdfinfo prints no Pages line, including when it is not installed, the capture is empty
    // and 0 is returned.
    const QString info = poppler(QStringLiteral("pdfinfo"), pdf);
    return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
}

} // namespace

// Receipts and reports as PDF: every Turkish letter survives text
// extraction, the font travels inside the file, pages are A4 and long
// reports are numbered; drawn from several threads at once.
class TestDocuments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textIsExtractable_data()
    {
        QTest::addColumn<QString>("tur");
        QTest::addColumn<QStringList>("metinler");
        QTest::newRow("receipt") << "receipt"
                                 << QStringList{QStringLiteral("Kolvar Otomotiv B2B"),
                                                QStringLiteral("SANAL POS ÖDEME MAKBUZU"),
                                                QStringLiteral("ÇAĞDAŞ OTO YEDEK PARÇA"),
                                                QStringLiteral("ŞÜKRÜ ÖZTÜRK"),
                                                kHarfler,
                                                QStringLiteral("Tutar: 1.234,56 TL"),
                                                QStringLiteral("Ödemeniz için teşekkür ederiz.")};
        QTest::newRow("report") << "report"
                                << QStringList{QStringLiteral("Cari Alış Satış Tablosu (Satıcılı)"),
                                               QStringLiteral("120.01.007 - ÇAĞDAŞ OTO"),
                                               QStringLiteral("Tür Adı"),
                                               QStringLiteral("Borç"),
                                               kHarfler,
                                               QStringLiteral("1.234.567,89"),
                                               QStringLiteral("Bakiye: 70,00 (B)")};
    }
    void textIsExtractable()
    {
        QFETCH(QString, tur);
        QFETCH(QStringList, metinler);
        const QByteArray pdf = belge(tur).pdf();
        // %PDF- is the header that every PDF file begins with.
        QVERIFY(pdf.startsWith("%PDF-"));
        POPPLER(metin, "pdftotext", {}, pdf);
        for (const QString &m : metinler)
            QVERIFY2(metin.contains(m), qPrintable(m + QStringLiteral(" not in: ") + metin));
        // None of the expected texts holds a question mark, so any question mark in the output
        // counts as a failure.
        QVERIFY2(!metin.contains(QLatin1Char('?')), qPrintable(metin));
    }

    void fontIsEmbedded_data()
    {
        QTest::addColumn<QString>("tur");
        QTest::newRow("receipt") << "receipt";
        QTest::newRow("long report") << "long report";
    }
    void fontIsEmbedded()
    {
        QFETCH(QString, tur);
        POPPLER(fontlar, "pdffonts", {}, belge(tur).pdf());
        // name type encoding emb sub uni object ID
        const QRegularExpression satir(
            QStringLiteral("^(\\S+)\\s.*\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$"),
            QRegularExpression::MultilineOption);
        int sayi = 0;
        for (const QRegularExpressionMatch &m : satir.globalMatch(fontlar)) {
            ++sayi;
            QVERIFY2(m.captured(1).contains(QLatin1String("DejaVuSans")), qPrintable(fontlar));
            QVERIFY2(m.captured(2) == u"yes", qPrintable(fontlar));
        }
        // At least one font row must be found, so an empty listing cannot pass.
        QVERIFY2(sayi >= 1, qPrintable(fontlar));
    }

    void pagesAreA4_data() { fontIsEmbedded_data(); }
    void pagesAreA4()
    {
        QFETCH(QString, tur);
        // The page range makes pdfinfo print one Page N size line per page, which the pattern
        // below needs; 999 covers every page these documents reach.
        POPPLER(bilgi, "pdfinfo",
                (QStringList{QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                             QStringLiteral("999")}),
                belge(tur).pdf());
        const QRegularExpression boyut(QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"));
        int sayfa = 0;
        for (const QRegularExpressionMatch &m : boyut.globalMatch(bilgi)) {
            ++sayfa;
            // Width and height must match PdfBelge's constants to within half a point.
            QVERIFY2(qAbs(m.captured(1).toDouble() - PdfBelge::kGenislik) < 0.5, qPrintable(m.captured(0)));
            QVERIFY2(qAbs(m.captured(2).toDouble() - PdfBelge::kYukseklik) < 0.5, qPrintable(m.captured(0)));
        }
        QVERIFY2(sayfa >= 1, qPrintable(bilgi));
    }

    // Every page of a long report says where it is and repeats the column
    // headings; no row is lost or doubled at a page break.
    void longReportIsNumbered()
    {
        const int satirlar = 150;
        const QByteArray pdf = rapor(satirlar).pdf();
        const int sayfalar = sayfaSayisi(pdf);
        if (sayfalar == 0)
            QSKIP("pdfinfo (poppler-utils) is not installed");
        // 150 rows must need at least three pages.
        QVERIFY2(sayfalar >= 3, QByteArray::number(sayfalar).constData());
        QString hepsi;
        for (int s = 1; s <= sayfalar; ++s) {
            POPPLER(metin, "pdftotext",
                    (QStringList{QStringLiteral("-f"), QString::number(s), QStringLiteral("-l"),
                                 QString::number(s)}),
                    pdf);
            QVERIFY2(metin.contains(QStringLiteral("Sayfa %1 / %2").arg(s).arg(sayfalar)), qPrintable(metin));
            QVERIFY2(metin.contains(QStringLiteral("Evrak No")), qPrintable(metin));
            // This text is not passed by rapor, so it comes from PdfBelge itself on every page.
            QVERIFY2(metin.contains(QStringLiteral("Kolvar Otomotiv B2B")), qPrintable(metin));
            hepsi += metin;
        }
        // Each document number must appear exactly once across all pages, so no row is lost or
        // repeated at a page break.
        for (int i = 1; i <= satirlar; ++i)
            QCOMPARE(hepsi.count(evrak(i)), 1);

        // A one-page receipt carries no page number.
        POPPLER(kisa, "pdftotext", {}, makbuz().pdf());
        QVERIFY2(!kisa.contains(QStringLiteral("Sayfa")), qPrintable(kisa));
    }

    // Amounts of different widths end at the same x in their column.
    void amountsAreRightAligned()
    {
        POPPLER(kutular, "pdftotext", {QStringLiteral("-bbox")}, rapor(6).pdf());
        const QRegularExpression kelime(QStringLiteral(
            "<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
        QList<double> borclar, alacaklar;
        // The xMax of each amount word is kept; 5,00 and 1.234.567,89 appear only under Borç, and
        // 0,00 only under Alacak.
        for (const QRegularExpressionMatch &m : kelime.globalMatch(kutular)) {
            if (m.captured(3) == u"5,00" || m.captured(3) == u"1.234.567,89")
                borclar << m.captured(2).toDouble();
            else if (m.captured(3) == u"0,00")
                alacaklar << m.captured(2).toDouble();
        }
        // rapor(6) has six rows, so there are six words per column.
        QCOMPARE(borclar.size(), 6);
        QCOMPARE(alacaklar.size(), 6);
        for (double x : borclar)
            QVERIFY2(qAbs(x - borclar.first()) < 0.5, qPrintable(kutular));
        for (double x : alacaklar)
            QVERIFY2(qAbs(x - alacaklar.first()) < 0.5, qPrintable(kutular));
        // Alacak must end more than 20 points to the right of Borç, so the two columns cannot be
        // read as one.
        QVERIFY(alacaklar.first() > borclar.first() + 20);
    }

    // Method bodies draw documents on worker threads, several at a time.
    void drawsOnSeveralThreads()
    {
        // Reference text from one document drawn on this thread alone.
        const QByteArray tek = rapor(60).pdf();
        POPPLER(beklenen, "pdftotext", {}, tek);
        const QList<int> isler{1, 2, 3, 4, 5, 6};
        // blockingMapped keeps the order of isler, so pdfler[i] belongs to isler[i]; odd jobs draw
        // the report and even jobs the receipt.
        const QList<QByteArray> pdfler = QtConcurrent::blockingMapped(
            isler, [](int i) { return i % 2 ? rapor(60).pdf() : makbuz().pdf(); });
        // The receipt text comes from a fresh receipt drawn after the parallel run.
        const QString makbuzMetni = pdfText(makbuz().pdf());
        for (int i = 0; i < pdfler.size(); ++i) {
            const QString metin = pdfText(pdfler[i]);
            QCOMPARE(metin, isler[i] % 2 ? beklenen : makbuzMetni);
        }
    }
};

QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
