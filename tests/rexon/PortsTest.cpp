// How a COMn reaches a device: the serial line at every listed speed on a real pseudo-terminal,
// the device list from a sysfs-like tree, the COMn links, and the texts for a port that fails.
#include "rexon/Ports.h"
#include "rexon/SerialLine.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Read the speed back the way the kernel keeps it, independently of the library.
#include <asm/termbits.h>

using testsupport::TempWorkDir;
using testsupport::writeAll;

namespace {

// A pseudo-terminal whose slave side stays open, as the simulator keeps it.
class Pty {
public:
    Pty()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            slaveName_ = QString::fromLocal8Bit(::ptsname(master_));
        slave_ = ::open(QFile::encodeName(slaveName_).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Pty()
    {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    const QString& slave() const { return slaveName_; }
    uint32_t speed() const
    {
        termios2 t{};
        return ::ioctl(slave_, TCGETS2, &t) == 0 ? t.c_ospeed : 0;
    }
    bool ok() const { return slave_ >= 0; }

private:
    int master_ = -1;
    int slave_ = -1;
    QString slaveName_;
};

void makeLink(const QString& target, const QString& link)
{
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

} // namespace

TEST(SerialLine, EveryListedSpeedIsSetOnTheLine)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // 28800 has no B constant: only the termios2 path can set it.
    for (uint32_t baud : {9600u, 19200u, 28800u, 14400u}) {
        rexon::SerialLine line(pty.slave(), baud);
        EXPECT_EQ(line.actualBaud(), baud);
        EXPECT_EQ(pty.speed(), baud);
    }
    // Closing lifts the exclusive mode: the same port opens again right away.
    EXPECT_NO_THROW(rexon::SerialLine(pty.slave(), 9600));
}

TEST(SerialLine, WhatCannotBeOpenedSaysWhy)
{
    TempWorkDir dir;
    writeAll(QStringLiteral("plain.txt"), "x");
    struct Case {
        QString path;
        rexon::SerialOpenError::Step step;
        int err;
    };
    const Case cases[] = {
        {QStringLiteral("missing"), rexon::SerialOpenError::Open, ENOENT},
        {QStringLiteral("plain.txt"), rexon::SerialOpenError::NotSerial, ENOTTY},
        {QStringLiteral("/dev/null"), rexon::SerialOpenError::NotSerial, ENOTTY},
    };
    for (const Case& c : cases) {
        try {
            rexon::SerialLine line(c.path, 9600);
            ADD_FAILURE() << "opened " << c.path.toStdString();
        } catch (const rexon::SerialOpenError& e) {
            EXPECT_EQ(e.step, c.step) << c.path.toStdString();
            EXPECT_EQ(e.err, c.err) << c.path.toStdString();
        }
    }
}

TEST(Ports, OpenFailureTextsNameTheDeviceAndWhatToDo)
{
    TempWorkDir dir;
    makeLink(QStringLiteral("/dev/ttyUSB7"), QStringLiteral("COM3"));
    using E = rexon::SerialOpenError;
    struct Case {
        const char* port;
        const char* device;
        E error;
        const char* mustSay;
    };
    const Case cases[] = {
        {"COM3", "./COM3", E(E::Open, ENOENT, ""),
         "/dev/ttyUSB7, a munkakönyvtár COM3 linkje szerint) nem található"},
        {"COM12", "/dev/ttyS11", E(E::Open, ENOENT, ""), "plutool port COM12 ESZKÖZ"},
        {"COM1", "/dev/ttyS0", E(E::Open, EACCES, ""), "dialout csoportba"},
        {"COM1", "/dev/ttyS0", E(E::Busy, EBUSY, ""), "másik program használja"},
        {"COM2", "/dev/ttyS1", E(E::NotSerial, ENOTTY, ""), "nem soros eszköz"},
        {"COM2", "/dev/ttyS1", E(E::Speed, 0, ""), "nem tudja a(z) 28800 baud sebességet"},
        {"COM2", "/dev/ttyS1", E(E::Setup, EIO, ""), "rendszerhiba: 5"},
    };
    for (const Case& c : cases) {
        const QString text = rexon::openFailureText(QString::fromLatin1(c.port),
                                                    QString::fromLatin1(c.device), 28800, c.error);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.mustSay))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.port))) << text.toStdString();
        // Hungarian only: no system text in English.
        for (const char* english : {"No such", "denied", "busy", "error"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(english), Qt::CaseInsensitive))
                << text.toStdString();
    }
}

// A sysfs-like tree: a built-in UART, an empty 8250 slot, a virtual console, a USB adapter
// with a stable name and a USB modem without a /dev node.
class PortsTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString root = dir.path();
        paths.sysClassTty = root + QStringLiteral("/sys/class/tty");
        paths.dev = root + QStringLiteral("/dev");
        paths.byId = root + QStringLiteral("/dev/serial/by-id");
        const QString devices = root + QStringLiteral("/sys/devices");
        auto file = [](const QString& path, const QByteArray& text) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            writeAll(path, text + "\n");
        };
        // Built-in UART and an empty slot.
        QDir().mkpath(devices + QStringLiteral("/platform/serial8250/driver-target"));
        for (const char* name : {"ttyS0", "ttyS1"}) {
            const QString tty = paths.sysClassTty + u'/' + QLatin1String(name);
            makeLink(devices + QStringLiteral("/platform/serial8250"), tty + QStringLiteral("/device"));
            file(tty + QStringLiteral("/type"), name == std::string("ttyS0") ? "4" : "0");
        }
        makeLink(devices + QStringLiteral("/platform/serial8250/driver-target"),
                 devices + QStringLiteral("/platform/serial8250/driver"));
        QDir().mkpath(paths.sysClassTty + QStringLiteral("/tty0"));
        // USB adapter: the tty's device is the interface's child, the ids sit on the USB device.
        const QString usb = devices + QStringLiteral("/usb1/1-1");
        file(usb + QStringLiteral("/idVendor"), "0403");
        file(usb + QStringLiteral("/idProduct"), "6001");
        file(usb + QStringLiteral("/manufacturer"), "FTDI");
        file(usb + QStringLiteral("/product"), "FT232R USB UART");
        file(usb + QStringLiteral("/serial"), "A10K");
        QDir().mkpath(usb + QStringLiteral("/1-1:1.0/ttyUSB0"));
        makeLink(usb + QStringLiteral("/1-1:1.0/ttyUSB0"),
                 paths.sysClassTty + QStringLiteral("/ttyUSB0/device"));
        // USB modem: the tty's device is the interface itself.
        const QString acm = devices + QStringLiteral("/usb2/2-1");
        file(acm + QStringLiteral("/idVendor"), "1234");
        file(acm + QStringLiteral("/idProduct"), "5678");
        QDir().mkpath(acm + QStringLiteral("/2-1:1.0"));
        makeLink(acm + QStringLiteral("/2-1:1.0"), paths.sysClassTty + QStringLiteral("/ttyACM0/device"));
        // Nodes: the modem has none.
        file(paths.dev + QStringLiteral("/ttyS0"), "");
        file(paths.dev + QStringLiteral("/ttyUSB0"), "");
        makeLink(QStringLiteral("../../ttyUSB0"),
                 paths.byId + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A10K-if00-port0"));
    }

    TempWorkDir dir;
    rexon::SystemPaths paths;
};

TEST_F(PortsTree, DevicesWithTheirDescriptions)
{
    const auto devices = rexon::serialDevices(paths);
    QStringList names;
    for (const auto& d : devices)
        names << d.name;
    EXPECT_EQ(names, QStringList({"ttyACM0", "ttyS0", "ttyUSB0"}));
    ASSERT_EQ(devices.size(), 3u);
    const auto& acm = devices[0];
    const auto& uart = devices[1];
    const auto& usb = devices[2];
    EXPECT_FALSE(acm.hasNode);
    EXPECT_TRUE(acm.description.contains(QStringLiteral("USB 1234:5678"))) << acm.description.toStdString();
    EXPECT_TRUE(uart.description.contains(QStringLiteral("beépített soros port")))
        << uart.description.toStdString();
    EXPECT_TRUE(uart.description.contains(QStringLiteral("meghajtó: driver-target")))
        << uart.description.toStdString();
    EXPECT_EQ(usb.path, paths.dev + QStringLiteral("/ttyUSB0"));
    EXPECT_EQ(usb.description, QStringLiteral("FTDI FT232R USB UART; USB 0403:6001, sorozatszám: A10K"));
    EXPECT_EQ(usb.stableName, paths.byId + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A10K-if00-port0"));
    EXPECT_TRUE(uart.stableName.isEmpty());
}

TEST_F(PortsTree, WhichComReachesEachDevice)
{
    const auto devices = rexon::serialDevices(paths);
    ASSERT_EQ(devices.size(), 3u);
    // No links: ttyS0 is COM1, the adapter is reached by no port.
    auto links = rexon::comLinks();
    EXPECT_EQ(rexon::comPortsReaching(devices[1], links), QStringList({"COM1"}));
    EXPECT_EQ(rexon::comPortsReaching(devices[2], links), QStringList());
    // COM1 and COM3 pointed at the adapter (one through its stable name): ttyS0 loses COM1.
    makeLink(devices[2].stableName, QStringLiteral("COM3"));
    makeLink(devices[2].path, QStringLiteral("COM1"));
    makeLink(QStringLiteral("/nonexistent/ttyUSB9"), QStringLiteral("COM4"));
    writeAll(QStringLiteral("COMX"), "not a port name");
    links = rexon::comLinks();
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[2].number, 4);
    EXPECT_FALSE(links[2].reachable);
    EXPECT_EQ(rexon::comPortsReaching(devices[1], links), QStringList());
    // The fake nodes are plain files, not devices: nothing reaches them.
    EXPECT_EQ(rexon::comPortsReaching(devices[2], links), QStringList());
}

TEST_F(PortsTree, LinkingAPortToADevice)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // A pseudo-terminal is a character device: COM2 points at it, and the list says so.
    EXPECT_EQ(rexon::linkComPort(2, pty.slave(), paths), pty.slave());
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("COM2")), pty.slave());
    auto links = rexon::comLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(links[0].reachable);
    EXPECT_TRUE(links[0].pseudoTerminal);
    rexon::SerialDevice asDevice;
    asDevice.name = QFileInfo(pty.slave()).fileName();
    asDevice.path = pty.slave();
    EXPECT_EQ(rexon::comPortsReaching(asDevice, links), QStringList({"COM2"}));
    // A device with a stable name is linked through that name; the old link is replaced.
    makeLink(pty.slave(), paths.byId + QStringLiteral("/usb-Maker_Adapter-if00"));
    const QString alias = paths.byId + QStringLiteral("/usb-Maker_Adapter-if00");
    EXPECT_EQ(rexon::linkComPort(2, pty.slave(), paths), alias);
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("COM2")), alias);
    EXPECT_EQ(QFileInfo(QStringLiteral("COM2")).canonicalFilePath(), pty.slave());

    // Refusals, each leaving the folder as it was.
    writeAll(QStringLiteral("COM5"), "a file of the user");
    writeAll(QStringLiteral("plain.txt"), "x");
    struct Refusal {
        int port;
        QString device;
        const char* mustSay;
    };
    const Refusal refusals[] = {
        {6, QStringLiteral("/dev/ttyUSB42-missing"), "nem létezik"},
        {6, QStringLiteral("plain.txt"), "nem soros eszköz"},
        {6, QDir::tempPath(), "nem soros eszköz"},
        {5, pty.slave(), "nem írja felül"},
        // Only a serial line: never the user's own terminal or the console, nor a device that is
        // no terminal at all.
        {6, QStringLiteral("/dev/tty"), "saját terminálja"},
        {6, QStringLiteral("/dev/console"), "saját terminálja"},
        {6, QStringLiteral("/dev/tty0"), "saját terminálja"},
        {6, QStringLiteral("/dev/null"), "nem terminál"},
    };
    for (const Refusal& r : refusals) {
        if (QString::fromUtf8(r.mustSay) == QStringLiteral("saját terminálja")
            && !QFileInfo::exists(r.device))
            continue; // a machine without that console
        try {
            rexon::linkComPort(r.port, r.device, paths);
            ADD_FAILURE() << "linked " << r.device.toStdString();
        } catch (const rexon::PortLinkError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(r.mustSay))) << e.text().toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("COM6")) || QFileInfo(QStringLiteral("COM6")).isSymLink());
    EXPECT_EQ(testsupport::readAll(QStringLiteral("COM5")), QByteArray("a file of the user"));
    EXPECT_EQ(QDir().entryList(QStringList{QStringLiteral(".COM*")},
                               QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList());
}
