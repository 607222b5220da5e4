// The port advice on Windows: in Windows' terms, by Win32 error codes (not POSIX numbers).
#include "rexon/Ports.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <windows.h>

// The errors are built by hand and no port is opened, so the result does not depend on the ports
// of the machine.
TEST(PortsWin32, OpenFailureTextsSpeakWindows)
{
    using E = rexon::SerialOpenError;
    struct Case {
        E error;
        const char* mustSay;
    };
    // A refused open and a sharing violation must give the same advice, although one arrives as
    // Open and the other as Busy.
    const Case cases[] = {
        {E(E::Open, ERROR_FILE_NOT_FOUND, ""), "nem található ezen a gépen"},
        {E(E::Open, ERROR_PATH_NOT_FOUND, ""), "Eszközkezelő"},
        // 13 is EACCES on POSIX, ERROR_INVALID_DATA here: no advice about groups.
        {E(E::Open, ERROR_INVALID_DATA, ""), "Windows-hibakód: 13"},
        {E(E::Open, ERROR_ACCESS_DENIED, ""), "másik program használja"},
        {E(E::Busy, ERROR_SHARING_VIOLATION, ""), "másik program használja"},
        {E(E::NotSerial, ERROR_INVALID_FUNCTION, ""), "nem soros port"},
        {E(E::Speed, 0, ""), "nem tudja a(z) 28800 baud sebességet"},
        {E(E::Setup, ERROR_GEN_FAILURE, ""), "Windows-hibakód: 31"},
    };
    for (const Case& c : cases) {
        // Each case passes 28800, but only the Speed row requires it in the text.
        const QString text =
            rexon::openFailureText(QStringLiteral("COM3"), QStringLiteral("\\\\.\\COM3"), 28800, c.error);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.mustSay))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("COM3"))) << text.toStdString();
        // The search is case-sensitive, and the space after "plutool port" limits that ban to the
        // command followed by an argument.
        for (const char* linuxOnly : {"dialout", "/dev/", "plutool port ", "usermod", "link"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(linuxOnly))) << text.toStdString();
    }
}

TEST(PortsWin32, LinkingIsRefusedWithWindowsAdvice)
{
    // Only a PortLinkError counts as a refusal: any other exception leaves the try block and fails
    // the test.
    try {
        rexon::linkComPort(3, QStringLiteral("/dev/ttyUSB0"));
        ADD_FAILURE() << "no refusal";
    } catch (const rexon::PortLinkError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("Eszközkezelő"))) << e.text().toStdString();
    }
    // The report lists COM ports only, each on its own line.
    const QString report = rexon::portsReport();
    EXPECT_TRUE(report.startsWith(QStringLiteral("COM portok:\n"))) << report.toStdString();
    // mid(1) skips the heading. Which ports exist varies by machine, so only the start of each
    // line is checked, and a line in parentheses is accepted too.
    for (const QString& line : report.split(u'\n', Qt::SkipEmptyParts).mid(1))
        EXPECT_TRUE(line.startsWith(QStringLiteral("  COM")) || line.startsWith(QStringLiteral("  (")))
            << line.toStdString();
}
