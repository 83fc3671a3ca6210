/*
 * Tests that a DataGrid writes its visible columns, data rows, group rows and footers to an .xlsx
 * workbook, and how a typed file name becomes the saved one. The helper in the anonymous namespace
 * pulls parts out of the workbook with the external unzip tool. It then reads the shared strings,
 * the number formats of the cellXfs styles and the first worksheet into lookups keyed by cell
 * reference. init gives each test a fresh data set and a grid over it, and cleanup deletes them.
 * Every workbook goes into one temporary directory that lives as long as the test object.
 */
#include "tst_grid_data.h"

#include <platform/grid/gridexcelexport.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace kolvar;

namespace {

// Runs unzip with -p, which writes the member's bytes to standard output, so the tests need that
// tool on the PATH. If the process has not finished within ten seconds the result is an empty
// array, which the XML readers below see as an empty document.
QByteArray unzip(const QString &file, const QString &member)
{
    QProcess p;
    p.start("unzip", {"-p", file, member});
    if (!p.waitForFinished(10000))
        return {};
    return p.readAllStandardOutput();
}

// The first worksheet of a workbook as cell reference -> text ("A1" -> "Barkod"),
// shared strings resolved, plus each cell's style index.
struct Sheet {
    QHash<QString, QString> cells;
    QHash<QString, int> styles;
    QStringList numberFormats; // by style index: the format code, "" when none

    // Reads the parts in three passes. Shared strings come first so that cells of type "s" can be
    // resolved, styles next so that each xf's position under cellXfs becomes the style index a
    // cell refers to, and the worksheet last.
    static Sheet read(const QString &file)
    {
        Sheet s;
        QStringList shared;
        QXmlStreamReader strings(unzip(file, "xl/sharedStrings.xml"));
        while (!strings.atEnd()) {
            // Only the text of each <t> element is kept, in document order, so a shared-string
            // index picks its entry by position in this list.
            if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"t")
                shared << strings.readElementText();
        }
        QHash<int, QString> codes;
        QXmlStreamReader styles(unzip(file, "xl/styles.xml"));
        bool inCellXfs = false;
        while (!styles.atEnd()) {
            const auto token = styles.readNext();
            // In styles.xml numFmts comes before cellXfs, so codes is complete by the time the xf
            // entries are read. A built-in numFmtId with no numFmt element maps to "" through
            // value().
            if (token == QXmlStreamReader::StartElement && styles.name() == u"numFmt")
                codes.insert(styles.attributes().value("numFmtId").toInt(),
                             styles.attributes().value("formatCode").toString());
            // The flag is needed because xf elements also appear under cellStyleXfs, and a cell's
            // s attribute indexes only the list under cellXfs.
            if (token == QXmlStreamReader::StartElement && styles.name() == u"cellXfs")
                inCellXfs = true;
            if (token == QXmlStreamReader::EndElement && styles.name() == u"cellXfs")
                inCellXfs = false;
            if (token == QXmlStreamReader::StartElement && inCellXfs && styles.name() == u"xf")
                s.numberFormats << codes.value(styles.attributes().value("numFmtId").toInt());
        }
        QXmlStreamReader xml(unzip(file, "xl/worksheets/sheet1.xml"));
        // ref and type persist from the latest <c> start element, so the <v> that follows is filed
        // under its cell. A cell without a <v> gets a style entry but no text.
        QString ref, type;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"c") {
                ref = xml.attributes().value("r").toString();
                type = xml.attributes().value("t").toString();
                // A cell without an s attribute gets 0 from toInt(), the first cellXfs entry.
                s.styles.insert(ref, xml.attributes().value("s").toInt());
            } else if (xml.name() == u"v") {
                const QString v = xml.readElementText();
                s.cells.insert(ref, type == u"s" ? shared.value(v.toInt()) : v);
            }
        }
        return s;
    }

    // Chains cell to style index to format code. An unknown cell gets style 0, and an index past
    // the list gives "".
    QString format(const QString &ref) const { return numberFormats.value(styles.value(ref)); }
};

} // namespace

class TestGridExport : public QObject
{
    Q_OBJECT

    ClientDataSet *ds = nullptr;
    DataGrid *grid = nullptr;
    // Created with the test object and removed with it, so the files of earlier tests stay next to
    // the ones a later test writes.
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        // Fixes the default locale so that a grid display such as "1,234,567.50" is predictable;
        // the test checks that the sheet holds the plain number instead of that text.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(dir.isValid());
    }

    void init()
    {
        ds = new ClientDataSet(this);
        griddata::load(*ds);
        grid = new DataGrid;
        grid->setColumns(griddata::columns());
        grid->setDataSet(ds);
    }

    void cleanup()
    {
        // The grid is deleted before the data set it was given.
        delete grid;
        delete ds;
    }

    void flatListWithFooter()
    {
        // Showing Tarih and hiding Marka is what makes the expected header list end in Tarih and
        // leave out Marka.
        grid->setColumnVisible(griddata::Tarih, true);
        grid->setColumnVisible(griddata::Marka, false);
        grid->setSummaries({{"BARKOD", SummaryKind::Count}, {"NETTUTAR", SummaryKind::Sum}});
        QString filterSeen;
        // Stands in for the save dialog: it records the filter it is offered and returns a path
        // without an extension, so the export must add ".xlsx" itself, as checked two lines
        // further on.
        grid->setFileChooser([&](QWidget *, const QString &filter) {
            filterSeen = filter;
            return dir.filePath("sepet"); // no extension typed
        });
        QString error;
        QVERIFY2(grid->exportToExcel(&error), qPrintable(error));
        QCOMPARE(filterSeen, QString("Excel|*.xls*"));
        const QString file = dir.filePath("sepet.xlsx");
        QVERIFY(QFile::exists(file));

        const Sheet s = Sheet::read(file);
        // Visible columns in order: Durum, Barkod, Açıklama, Seç, Net Tutar, Miktar, Tarih.
        const QStringList headers = {"Durum", "Barkod", "Açıklama", "Seç", "Net Tutar", "Miktar", "Tarih"};
        for (int i = 0; i < headers.size(); ++i)
            QCOMPARE(s.cells.value(QString(QChar('A' + i)) + "1"), headers[i]);
        QVERIFY(!s.cells.contains("H1")); // hidden and drawn columns are left out
        // Row 1 holds the headers, rows 2 to 6 the five data lines and row 7 the footer, which is
        // why the count below reads 5.
        QCOMPARE(s.cells.value("B2"), QString("B100"));
        QCOMPARE(s.cells.value("C3"), QString("KEÇE"));
        QCOMPARE(s.cells.value("A3"), QString("5"));         // icon code as a number
        QCOMPARE(s.cells.value("E2").toDouble(), 1234567.5); // a number, not "1,234,567.50"
        // The amount keeps a thousands-and-two-decimals display through its number format rather
        // than through its text.
        QCOMPARE(s.format("E2"), QString("#,##0.00"));
        // Dates are stored as the spreadsheet serial number, the day count from the epoch date
        // used here with daysTo(), and a format containing "yyyy" makes them display as dates.
        QCOMPARE(s.cells.value("G2").toDouble(), double(QDate(1899, 12, 30).daysTo(QDate(2026, 1, 5))));
        QVERIFY(s.format("G2").contains("yyyy"));
        QCOMPARE(s.cells.value("B7"), QString("5"));          // footer: count
        QCOMPARE(s.cells.value("E7").toDouble(), 1234687.25); // footer: sum
    }

    // Collapsing every group first shows that the export writes all lines whatever the grid shows.
    void groupsExpandedEvenWhenCollapsed()
    {
        grid->setSummaries({{"NETTUTAR", SummaryKind::Sum}});
        grid->setGrouping("SATICIADI");
        grid->collapseAll();
        const QString file = dir.filePath("rapor.xlsx");
        QString error;
        QVERIFY2(grid->exportToExcel(file, &error), qPrintable(error));
        const Sheet s = Sheet::read(file);
        QStringList column;
        // Rows 2 to 13 are read from column B: for each of the three groups a header row, its
        // lines and a footer row, then the grid footer in row 13. The sums sit in column F here,
        // one column further right than in flatListWithFooter, where Marka was hidden.
        for (int r = 2; r <= 13; ++r)
            column << s.cells.value(QString("B%1").arg(r));
        // Header row, lines and footer of each group, then the grid footer.
        QCOMPARE(column, QStringList({"", "B400", "", "", "B100", "B300", "", "", "B200", "B500", "", ""}));
        QVERIFY(s.cells.value("A2").endsWith("ALİ"));
        QCOMPARE(s.cells.value("F4").toDouble(), 100.0);
        QCOMPARE(s.cells.value("F8").toDouble(), 1234577.75);
        QCOMPARE(s.cells.value("F13").toDouble(), 1234687.25);
    }

    // Whatever name is typed, the workbook is saved as .xlsx, the format it
    // is written in.
    void fileName_data()
    {
        // Each row maps the typed path to the path saved. Only the last extension of the last path
        // part counts: any .xls-family extension in any case becomes .xlsx, an exact .xlsx in any
        // case is kept as typed, and any other suffix is kept with .xlsx appended.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension") << "/d/sepet"
                                      << "/d/sepet.xlsx";
        QTest::newRow(".xls") << "/d/sepet.xls"
                              << "/d/sepet.xlsx";
        // The stem keeps its case; only the replaced extension is written in lower case.
        QTest::newRow(".XLS") << "/d/SEPET.XLS"
                              << "/d/SEPET.xlsx";
        QTest::newRow(".xlsm") << "/d/sepet.xlsm"
                               << "/d/sepet.xlsx";
        QTest::newRow(".xlsx kept") << "/d/sepet.xlsx"
                                    << "/d/sepet.xlsx";
        QTest::newRow(".XLSX kept") << "/d/SEPET.XLSX"
                                    << "/d/SEPET.XLSX";
        QTest::newRow("other extension") << "/d/rapor.csv"
                                         << "/d/rapor.csv.xlsx";
        QTest::newRow("dots in the name") << "/d/rapor.2026.01"
                                          << "/d/rapor.2026.01.xlsx";
        // A trailing dot is dropped rather than kept before the new extension.
        QTest::newRow("trailing dot") << "/d/sepet."
                                      << "/d/sepet.xlsx";
        QTest::newRow(".xls inside the name") << "/d/sepet.xls.yedek"
                                              << "/d/sepet.xls.yedek.xlsx";
        // A folder name ending in .xls does not count as the file's extension.
        QTest::newRow(".xls folder") << "/d/eski.xls/sepet"
                                     << "/d/eski.xls/sepet.xlsx";
        // An empty name stays empty, which lets the caller tell a cancelled dialog from a path.
        QTest::newRow("cancelled") << ""
                                   << "";
    }

    void fileName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QCOMPARE(GridExcelExport::fileName(typed), saved);
    }

    void cancelAndFailure_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("expectError");
        // An empty choice means the dialog was cancelled: export fails with no error text.
        QTest::newRow("dialog cancelled") << QString() << false;
        // A path that cannot be written makes export fail with an error text.
        QTest::newRow("folder does not exist") << QString("/nonexistent-folder/x.xlsx") << true;
    }

    void cancelAndFailure()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, expectError);
        // The lambda holds chosen by reference, which is fine because the export runs before this
        // function returns.
        grid->setFileChooser([&](QWidget *, const QString &) { return chosen; });
        QString error;
        QVERIFY(!grid->exportToExcel(&error)); // never reported as written
        QCOMPARE(!error.isEmpty(), expectError);
    }
};

QTEST_MAIN(TestGridExport)
#include "tst_gridexport.moc"
