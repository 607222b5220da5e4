#pragma once
// How a COMn of KONFIG.TXT reaches a device, and the Hungarian text for a port that cannot be
// opened. On Linux: the serial devices of the machine (from sysfs), the COMn links of the
// working folder and writing such a link (PortsPosix.cpp); on Windows the system's own COM
// ports (PortsWin32.cpp), where no link is needed.
#include "rexon/SerialLine.h"

#include <QString>

#include <stdexcept>
#include <vector>

namespace rexon {

// Where the system describes its devices; tests point these at a folder of their own.
struct SystemPaths {
    QString sysClassTty = QStringLiteral("/sys/class/tty");
    QString dev = QStringLiteral("/dev");
    QString byId = QStringLiteral("/dev/serial/by-id");
};

struct SerialDevice {
    QString name; // ttyUSB0
    QString path; // /dev/ttyUSB0
    QString stableName; // /dev/serial/by-id/... (same adapter whatever its plug order), or empty
    QString description; // maker, product, USB ids and driver where known
    bool hasNode = true; // the /dev entry exists
};

// Serial devices sysfs knows of, by name; 8250 slots without a UART are left out.
std::vector<SerialDevice> serialDevices(const SystemPaths& paths = {});

struct ComLink {
    int number = 0; // n of COMn
    QString target; // what the link points to; empty for anything but a link
    bool isLink = false;
    bool reachable = false; // leads to a character device
    bool pseudoTerminal = false;
};

// COM1..COM255 (kLastComPort) entries of the working folder, by number.
std::vector<ComLink> comLinks();

// The ports that reach the device now ("COM3"), in number order: links of the working
// folder that lead to it, and for /dev/ttyS{n-1} COMn when the folder has no COMn.
QStringList comPortsReaching(const SerialDevice& device, const std::vector<ComLink>& links);

// A port link that cannot be written; what() is the Hungarian text for the user.
class PortLinkError : public std::runtime_error {
public:
    explicit PortLinkError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// Points the working folder's COMn at device (a character device: a serial port or a
// pseudo-terminal), through its stable by-id name when it has one. Replaces an earlier link,
// never a file or folder. Returns the link's target. Throws PortLinkError.
QString linkComPort(int number, const QString& device, const SystemPaths& paths = {});

// Why the transfer library cannot use this port or speed of KONFIG.TXT; empty when it can.
QString portProblem(const QString& port);
// "COM1 és COM255 közötti portot adjon meg!"
QString portRangeText();
// What to give instead of a name that is no COMn, when the system has a way (a device path
// on Linux is reached through a COMn link); empty otherwise.
QString portNameAdvice(const QString& name);
QString speedProblem(const QString& speed);

// What "plutool ports" shows: the machine's serial ports, described, and how KONFIG.TXT's COMn
// reaches each.
QString portsReport();
// The port commands' lines of plutool's help, and its note on how a COMn is reached.
QString portCommandsHelp();
QString portsHelpNote();

// The report text for a port that cannot be opened: names the device and says what to do.
QString openFailureText(const QString& port, const QString& device, uint32_t baud,
                        const SerialOpenError& error);

} // namespace rexon
