#include "editor/HelpWindow.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace editor {

QString HelpWindow::helpHtml(const QString& workDir)
{
    return QStringLiteral(
               "<h3>PLU feltöltő – rövid súgó</h3>"
               "<p>A program a pénztárgép PLU (termék) listáját tartja nyilván és tölti fel a "
               "pénztárgépre.</p>"
               "<h4>Parancsok</h4>"
               "<ul>"
               "<li><b>Új PLU</b> (Alt+U): új termék felvétele; a következő szabad PLU számot "
               "ajánlja fel.</li>"
               "<li><b>Módosítás</b> (Alt+M, Enter a táblázatban, vagy dupla kattintás egy "
               "soron): a kijelölt termék adatainak szerkesztése.</li>"
               "<li><b>Mentés</b> (Alt+S) és <b>Mégsem</b> (Alt+E): a szerkesztés befejezése "
               "vagy elvetése.</li>"
               "<li><b>Feltöltés</b> (Alt+F): a teljes lista feltöltése a pénztárgépre; előtte a program "
               "megmutatja, mi változik (új, módosított, törölt PLU-k), és menti a táblát.</li>"
               "<li><b>Kilépés</b> (Alt+K): a program bezárása.</li>"
               "<li>Ctrl+Delete a táblázatban: a kijelölt termék törlése (megerősítés után).</li>"
               "<li>Kattintás a „PLU sz.” vagy a „Név” oszlopcímre: rendezés szám vagy név "
               "szerint.</li>"
               "<li>Jobb gomb az ablakon (vagy a Menü billentyű): a további parancsok menüje. "
               "Mindegyiknek saját billentyűje is van, lásd lent: Beállítás, Névjegy, Keresés, "
               "Következő találat, Importálás, Exportálás, Tömeges módosítás, Címkék, Árlista, "
               "Feltöltési napló, "
               "Visszaállítás, Súgó.</li>"
               "</ul>"
               "<h4>Keresés</h4>"
               "<p>Ctrl+F után írja be a név egy részletét (kis- és nagybetű, ékezet nem "
               "számít: „oszi” megtalálja az „ŐSZIBARACK”-ot), vagy a PLU szám, vonalkód elejét. "
               "Enter vagy F3: következő találat, Esc: a keresősor bezárása.</p>"
               "<h4>Importálás és exportálás</h4>"
               "<p>Az importálás CSV fájlból (UTF-8, Windows-1250 vagy az Excel „Unicode szöveg” "
               "formája; pontosvessző, vessző vagy tabulátor az elválasztó; az első sor a "
               "táblázat oszlopcímei), vagy egy .xlsx (Excel) vagy .ods (LibreOffice) "
               "munkafüzet első munkalapjáról tölti be a termékeket. Ha a fájlban akár egy hibás sor is van, a tábla nem változik, és "
               "a program soronként kiírja a hibákat; különben megkérdezi, hogyan töltse be, "
               "és megmondja, hány sor új, módosított és változatlan. Ha semmi sem változna, "
               "nem ír a táblába. A teljes tábla cseréje csak külön megerősítés után történik. Az exportálás a teljes listát CSV fájlba írja, "
               "amelyet az importálás változatlanul visszaolvas.</p>"
               "<h4>Címkék és árlista</h4>"
               "<p>A <b>Címkék…</b> polccímkéket ír PDF-be (név, ár, egységár, PLU szám, "
               "vonalkód): az összes, a kijelölt, egy gyűjtő termékeiről, vagy arról, amit a "
               "következő feltöltés küld, illetve amit az utolsó sikeres feltöltés megváltoztatott. "
               "Félig használt íven a kezdő hellyel folytatható. Az <b>Árlista…</b> gyűjtőnként, "
               "a táblázat sorrendjében írja ki a termékeket. A kész fájlt a PDF-megjelenítő "
               "nyitja meg.</p>"
               "<h4>Fájlok</h4>"
               "<p>Minden fájl a munkakönyvtárban van: <code>%1</code><br>"
               "PLU.db (a terméklista), KONFIG.TXT (a kapcsolat beállítása), ARTICLE.TXT "
               "(a feltöltött lista), RAPORT.TXT (a legutóbbi feltöltés jelentése), FELTOLTES.LOG "
               "(a feltöltési napló), VALTOZOTT.DAT (az utolsó sikeres feltöltés változásai a "
               "címkékhez), MENTESEK mappa (a tábla mentései minden importálás, "
               "tömeges módosítás és feltöltés előtt; a <b>Visszaállítás…</b> paranccsal visszatölthetők).</p>"
               "<h4>Kapcsolat a pénztárgéppel</h4>"
               "<p>A pénztárgépet soros kábel köti a számítógéphez. A jobb gombos menü "
               "<b>Beállítás</b> parancsában válassza ki a soros portot (COM1, COM2, …) és a "
               "sebességet, amely egyezzen a pénztárgépen beállítottal. Feltöltés előtt a "
               "pénztárgép legyen bekapcsolva és alapállapotban.</p>"
               "<h4>Billentyűk</h4>"
               "<table cellspacing=\"0\" cellpadding=\"2\">"
               "<tr><td>F1</td><td>ez a súgó</td></tr>"
               "<tr><td>Ctrl+B</td><td>Beállítás (soros port, sebesség)</td></tr>"
               "<tr><td>Ctrl+N</td><td>Névjegy</td></tr>"
               "<tr><td>Ctrl+L</td><td>Feltöltési napló</td></tr>"
               "<tr><td>Ctrl+R</td><td>Visszaállítás egy mentésből</td></tr>"
               "<tr><td>Ctrl+F, F3</td><td>keresés, következő találat</td></tr>"
               "<tr><td>Ctrl+I</td><td>importálás CSV-ből</td></tr>"
               "<tr><td>Ctrl+E</td><td>exportálás CSV-be</td></tr>"
               "<tr><td>Ctrl+P, Ctrl+Shift+P</td><td>polccímkék, árlista PDF-be</td></tr>"
               "<tr><td>Ctrl+T</td><td>tömeges módosítás (a kijelölt vagy szűrt termékek ára, "
               "ÁFA-ja, gyüjtője, tizedesjegye)</td></tr>"
               "<tr><td>Shift+nyilak, Ctrl+kattintás</td><td>több sor kijelölése a táblázatban</td></tr>"
               "<tr><td>Alt+U, Alt+M, Alt+F, Alt+K</td><td>Új PLU, Módosítás, Feltöltés, "
               "Kilépés</td></tr>"
               "<tr><td>Alt+S, Alt+E</td><td>Mentés, Mégsem</td></tr>"
               "<tr><td>Enter a táblázatban</td><td>a kijelölt termék módosítása</td></tr>"
               "<tr><td>Tab, Shift+Tab</td><td>a szerkesztő mezők között; a táblázatban a "
               "cellák között</td></tr>"
               "<tr><td>Ctrl+Delete</td><td>a kijelölt termék törlése</td></tr>"
               "</table>")
        .arg(workDir.toHtmlEscaped());
}

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("sugoF"));
    setWindowTitle(QStringLiteral("Súgó"));
    auto* lay = new QVBoxLayout(this);
    text_ = new QTextBrowser(this);
    text_->setObjectName(QStringLiteral("sugoSzoveg"));
    text_->setHtml(helpHtml(QDir::toNativeSeparators(QDir::currentPath())));
    lay->addWidget(text_, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Rendben"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    resize(520, 480);
}

QString HelpWindow::plainText() const
{
    return text_->toPlainText();
}

} // namespace editor
