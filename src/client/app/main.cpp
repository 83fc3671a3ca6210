#include <app/baglantidenemesi.h>
#include <app/unit1.h>
#include <platform/style/style.h>
#include <server/adresler.h>
#include <signin/formistekyeniu.h>

#include <QApplication>
#include <QLineEdit>

#if defined(__SANITIZE_ADDRESS__)
// The embedded browser's library frees some objects with a size other than
// the one they were made with; a checked build must still show its pages.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

int main(int argc, char **argv)
{
    kolvar::TarayiciHazirla();
    QApplication app(argc, argv);
    kolvar::applySapphireKamri(app);
    kolvar::setAdresler(kolvar::AdresleriOku(kolvar::AdresDosyalari()));
    if (app.arguments().contains(QStringLiteral("--check-connection"))) {
        QTextStream out(stdout);
        return kolvar::BaglantiDenemesi(out);
    }

    // The sign-in runs inside FormCreate and ends the process when it is
    // given up, so a window that gets shown always has a session.
    kolvar::TForm1 Form1;
    Form1.FormCreate();
    Form1.showMaximized();
    Form1.araedit->setFocus();
    return app.exec();
}
