/*
 * Tests MesajVer in two ways. With a RecordingRunner installed through setDialogRunner, it checks
 * the MessageRequest built for each kind and button set, and the number returned for the answer.
 * With no runner, it checks a real QMessageBox, which whenDialogOpens inspects and then closes
 * with a key press. initTestCase applies the program's style once. init puts the message font back
 * to 15 points, and cleanup installs nullptr, which puts the toolkit's dialog back for the next
 * test.
 */
#include <platform/dialogs/mesajver.h>
#include <platform/style/style.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kolvar;

namespace {

// Answers every message with a chosen button and remembers what it was asked.
class RecordingRunner : public DialogRunner
{
public:
    // No widget appears: the request is stored, and the number returned is whatever modalResultOf
    // gives for the chosen answer.
    int run(const MessageRequest &request) override
    {
        requests.append(request);
        return modalResultOf(answer);
    }
    // The button this runner reports as pressed; OK unless a test sets it.
    MsgButton answer = MsgButton::OK;
    QList<MessageRequest> requests;
};

// Runs `inspect` on the modal message box once it is open.
void whenDialogOpens(std::function<void(QMessageBox *)> inspect)
{
    // A zero-delay timer fires once an event loop runs, here the modal dialog's own loop. When no
    // QMessageBox is the active modal widget yet, it schedules itself again until one is.
    QTimer::singleShot(0, [inspect] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            whenDialogOpens(inspect);
            return;
        }
        inspect(box);
    });
}

// buttonCaption of each button in list order; duplicates are kept, so callers pass already
// deduplicated lists or compare after sorting.
QStringList captions(const QList<MsgButton> &buttons)
{
    QStringList out;
    for (MsgButton b : buttons)
        out << buttonCaption(b);
    return out;
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The look the program runs with: its style and style sheet.
    void initTestCase() { applySapphireKamri(*qApp); }
    // 15 is the size every request and the real dialog's label are expected to carry.
    // runnerAndFont changes it, so each test resets it here.
    void init() { setMessageFontPointSize(15); }
    void cleanup() { setDialogRunner(nullptr); }

    void request_data()
    {
        // Each row gives the kind and buttons passed in, the default button, the button the runner
        // answers with, and the caption, button texts and return value expected.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<MsgButton>>("buttons");
        QTest::addColumn<MsgButton>("defaultButton");
        QTest::addColumn<MsgButton>("answer");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("result");
        const QList<MsgButton> yesNo{mbYes, mbNo};
        // The two question rows differ only in the focused default and the answer, and each return
        // value follows the answer.
        QTest::newRow("question, Yes focused")
            << 3 << yesNo << mbYes << mbYes << "Soru" << QStringList{"Evet", "Hayır"} << 6;
        QTest::newRow("question, No focused")
            << 3 << yesNo << mbNo << mbNo << "Soru" << QStringList{"Evet", "Hayır"} << 7;
        QTest::newRow("error") << 1 << QList<MsgButton>{mbOK} << mbOK << mbOK << "Hata"
                               << QStringList{"Tamam"} << 1;
        QTest::newRow("information") << 2 << QList<MsgButton>{mbOK} << mbOK << mbOK << "Bilgi"
                                     << QStringList{"Tamam"} << 1;
        QTest::newRow("warning") << 0 << QList<MsgButton>{mbOK, mbCancel} << mbOK << mbCancel << "Uyarı"
                                 << QStringList{"Tamam", "Vazgeç"} << 2;
        // This kind gets an empty caption in the request.
        QTest::newRow("plain keeps the application caption")
            << 4 << QList<MsgButton>{mbOK} << mbOK << mbOK << "" << QStringList{"Tamam"} << 1;
        QTest::newRow("abort retry ignore")
            << 1 << QList<MsgButton>{mbAbort, mbRetry, mbIgnore} << mbRetry << mbIgnore << "Hata"
            << QStringList{"İptal", "Tekrar", "Atla"} << 5;
        QTest::newRow("to-all buttons")
            << 3 << QList<MsgButton>{mbYesToAll, mbNoToAll, mbHelp} << mbNoToAll << mbYesToAll << "Soru"
            << QStringList{"Tümüne Evet", "Tümüne Hayır", "Yardım"} << 10;
        // The request carries empty texts for these two, and buttonCaption agrees, as the captions
        // check in request confirms.
        QTest::newRow("All and Close keep their own text") << 3 << QList<MsgButton>{mbAll, mbClose} << mbAll
                                                           << mbClose << "Soru" << QStringList{"", ""} << 11;
        // mbYes is passed twice but appears once in the texts.
        QTest::newRow("duplicates once") << 3 << QList<MsgButton>{mbYes, mbNo, mbYes} << mbYes << mbYes
                                         << "Soru" << QStringList{"Evet", "Hayır"} << 6;
        // An empty button list still gives a single OK text and returns like OK.
        QTest::newRow("no buttons means OK")
            << 2 << QList<MsgButton>{} << mbOK << mbOK << "Bilgi" << QStringList{"Tamam"} << 1;
    }
    void request()
    {
        QFETCH(int, kind);
        QFETCH(QList<MsgButton>, buttons);
        QFETCH(MsgButton, defaultButton);
        QFETCH(MsgButton, answer);
        QFETCH(QString, caption);
        QFETCH(QStringList, texts);
        QFETCH(int, result);
        auto runner = std::make_shared<RecordingRunner>();
        runner->answer = answer;
        setDialogRunner(runner);
        // The return value comes straight from the runner's answer, so it checks the mapping from
        // answer to number.
        QCOMPARE(MesajVer(QStringLiteral("Sepet Silindi !"), kind, buttons, defaultButton), result);
        QCOMPARE(runner->requests.size(), 1);
        const MessageRequest &r = runner->requests.first();
        QCOMPARE(r.text, QStringLiteral("Sepet Silindi !"));
        QCOMPARE(r.kind, kind);
        QCOMPARE(r.caption, caption);
        QCOMPARE(r.buttonTexts, texts);
        // buttonTexts must match buttonCaption for the request's own, already deduplicated,
        // buttons.
        QCOMPARE(r.buttonTexts, captions(r.buttons));
        QCOMPARE(r.defaultButton, defaultButton);
        QCOMPARE(r.fontPointSize, 15);
    }

    void runnerAndFont()
    {
        auto first = std::make_shared<RecordingRunner>();
        setDialogRunner(first);
        auto second = std::make_shared<RecordingRunner>();
        // setDialogRunner returns the runner it replaces, so a swap returns the first one.
        QCOMPARE(setDialogRunner(second), first);
        setMessageFontPointSize(20);
        // A size of 0 leaves the previous 20 in place.
        setMessageFontPointSize(0); // ignored
        QCOMPARE(messageFontPointSize(), 20);
        // Only the runner installed last receives the message, with the size in force at that
        // moment.
        MesajVer(QStringLiteral("x"), 2, {mbOK}, mbOK);
        QCOMPARE(first->requests.size(), 0);
        QCOMPARE(second->requests.first().fontPointSize, 20);
        // nullptr puts the toolkit's dialog back.
        QCOMPARE(setDialogRunner(nullptr), second);
        // The earlier nullptr call already replaced second, so this one returns something else.
        QVERIFY(setDialogRunner(nullptr) != second);
    }

    // The toolkit dialog itself: captions, focus, font, Enter and Escape.
    void realDialog_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<MsgButton>>("buttons");
        QTest::addColumn<MsgButton>("defaultButton");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("result");
        const QList<MsgButton> yesNo{mbYes, mbNo};
        // Return and Enter both choose the focused default button.
        QTest::newRow("Enter on Yes") << 3 << yesNo << mbYes << int(Qt::Key_Return) << "Soru"
                                      << "Evet" << 6;
        QTest::newRow("Enter on No") << 3 << yesNo << mbNo << int(Qt::Key_Enter) << "Soru"
                                     << "Hayır" << 7;
        // Escape gives the No result even with Yes focused.
        QTest::newRow("Escape is No") << 3 << yesNo << mbYes << int(Qt::Key_Escape) << "Soru"
                                      << "Evet" << 7;
        QTest::newRow("error OK") << 1 << QList<MsgButton>{mbOK} << mbOK << int(Qt::Key_Return) << "Hata"
                                  << "Tamam" << 1;
    }
    void realDialog()
    {
        QFETCH(int, kind);
        QFETCH(QList<MsgButton>, buttons);
        QFETCH(MsgButton, defaultButton);
        QFETCH(int, key);
        QFETCH(QString, title);
        QFETCH(QString, focused);
        QFETCH(int, result);

        // A shown, exposed owner gives the box a visible parent; seenParent checks that MesajVer
        // made the box its child.
        QWidget owner;
        owner.setGeometry(100, 100, 800, 600);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));

        QString seenTitle, seenFocus;
        QStringList seenTexts;
        int seenPoints = 0;
        bool seenParent = false;
        // Runs inside MesajVer's modal loop. The key click closes the box, and that lets MesajVer
        // return.
        whenDialogOpens([&](QMessageBox *box) {
            seenTitle = box->windowTitle();
            for (QAbstractButton *b : box->buttons())
                seenTexts << b->text();
            if (auto *f = qobject_cast<QAbstractButton *>(box->focusWidget()))
                seenFocus = f->text();
            // The size the text is drawn in, after the style sheet has had its say.
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
                seenPoints = qRound(QFontInfo(label->font()).pointSizeF());
            seenParent = box->parentWidget() == &owner;
            // The key comes from the data row, cast back from int.
            QTest::keyClick(box, Qt::Key(key));
        });
        const int answer = MesajVer(QStringLiteral("Programdan Çıkmak İstiyor musunuz ?"), kind, buttons,
                                    defaultButton, &owner);
        QCOMPARE(answer, result);
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenFocus, focused);
        // Both lists are sorted, because the box orders its buttons by its own layout rules, not
        // by the list passed in.
        seenTexts.sort();
        QStringList expected = captions(buttons);
        expected.sort();
        QCOMPARE(seenTexts, expected);
        // 15 must survive the style sheet applied in initTestCase.
        QCOMPARE(seenPoints, 15);
        QVERIFY(seenParent);
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
