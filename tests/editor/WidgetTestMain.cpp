// The widget tests run in one process under the program's own application object, so errors
// reach the top-level handler as they do in the program.
#include "ui/Application.h"

#include <QLocale>

int runSpinEditTest(int argc, char** argv);
int runLimitedEditTest(int argc, char** argv);
int runCurrencyEditTest(int argc, char** argv);
int runMainWindowTest(int argc, char** argv);
int runGridCellDelegateTest(int argc, char** argv);

int main(int argc, char** argv)
{
    ui::Application app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    int rc = runSpinEditTest(argc, argv);
    rc |= runLimitedEditTest(argc, argv);
    rc |= runCurrencyEditTest(argc, argv);
    rc |= runMainWindowTest(argc, argv);
    rc |= runGridCellDelegateTest(argc, argv);
    return rc;
}
