/*
 * Finds the COM ports Windows knows and words the messages about them, in Hungarian. Two
 * independent sources are read: the registry's table of serial ports gives the numbers, and the
 * device manager's ports class gives descriptions. portsReport() merges both by COM number, so a
 * port known to just one of them is still listed. The remaining functions hold no state and supply
 * fixed help texts, refuse to make a port link, or turn a SerialOpenError into advice for the
 * user.
 */
#include "rexon/Ports.h"

#include <algorithm>
#include <map>

#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

namespace rexon {

namespace {

// Cuts the text at the first NUL, because a registry string's length normally counts its
// terminator; left in, it would become a character of the QString and "COM3" would no longer
// compare equal.
QString fromWide(const wchar_t* s, size_t n)
{
    return QString::fromWCharArray(s, qsizetype(n)).section(QChar(0), 0, 0);
}

// COMn -> friendly name ("USB Serial Port (COM3)") from the ports class of the device manager.
std::map<int, QString> friendlyNames()
{
    std::map<int, QString> out;
    // DIGCF_PRESENT limits the set to devices attached now, so an unplugged adapter gives no name.
    // On failure the map stays empty and portsReport() falls back to a general description.
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return out;
    SP_DEVINFO_DATA dev{};
    // SetupAPI checks cbSize to recognise the structure, so it must be set before the first
    // enumeration call.
    dev.cbSize = sizeof dev;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
        HKEY key = SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        // This call reports failure as INVALID_HANDLE_VALUE, not as a null key.
        if (key == INVALID_HANDLE_VALUE)
            continue;
        wchar_t portName[64] = {};
        // The size offered is one character short of the zeroed buffer, 63 of 64, so the text ends
        // in a NUL even if the registry value was stored without one. A longer value fails the
        // query and the device is skipped.
        DWORD size = sizeof portName - sizeof(wchar_t), type = 0;
        const bool named =
            RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(portName), &size)
                == ERROR_SUCCESS
            && type == REG_SZ;
        // Closed before the checks below, so that no `continue` can leak the key.
        RegCloseKey(key);
        if (!named)
            continue;
        // The ports class also holds printer ports; an entry that yields no COM number is left
        // out.
        const auto number = comPortNumber(QString::fromWCharArray(portName).toUpper());
        if (!number)
            continue;
        wchar_t friendly[256] = {};
        if (SetupDiGetDeviceRegistryPropertyW(set, &dev, SPDRP_FRIENDLYNAME, nullptr,
                                              reinterpret_cast<BYTE*>(friendly),
                                              sizeof friendly - sizeof(wchar_t), nullptr))
            out[*number] = QString::fromWCharArray(friendly);
    }
    SetupDiDestroyDeviceInfoList(set);
    return out;
}

// The COM ports the system has now: HARDWARE\DEVICEMAP\SERIALCOMM, where every serial port
// driver enters its ports.
std::vector<int> systemComPorts()
{
    std::vector<int> out;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key)
        != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Both lengths are in-out values that RegEnumValueW overwrites, so they are set anew for
        // each entry. The name's length is in characters, the data's in bytes.
        DWORD nameLen = 256;
        wchar_t data[64] = {};
        DWORD dataSize = sizeof data - sizeof(wchar_t), type = 0;
        const LONG r =
            RegEnumValueW(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // The byte count becomes a character count: "COM3" with its terminator is 10 bytes, so 5
        // characters, which fromWide() cuts to 4.
        if (const auto n = comPortNumber(fromWide(data, dataSize / sizeof(wchar_t)).toUpper()))
            out.push_back(*n);
    }
    RegCloseKey(key);
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

const QString kDeviceManager =
    QStringLiteral("A gép COM portjait az Eszközkezelő „Portok (COM és LPT)” csoportja és a "
                   "\"plutool ports\" parancs mutatja.");

} // namespace

QString portCommandsHelp()
{
    return QStringLiteral(
        "  ports                   a gép COM portjai, ahogy a rendszer ismeri őket (leírással)\n");
}

QString portNameAdvice(const QString&)
{
    return {}; // the system's own COMn names are all there is
}

QString portsHelpNote()
{
    return QStringLiteral(
        "A COMn port a rendszer COMn portja; a gép portjait az Eszközkezelő „Portok (COM és LPT)”\n"
        "csoportja is mutatja.\n");
}

QString portsReport()
{
    const std::vector<int> ports = systemComPorts();
    const std::map<int, QString> names = friendlyNames();
    QString text = QStringLiteral("COM portok:\n");
    if (ports.empty() && names.empty())
        text += QStringLiteral("  (a rendszer nem jelez COM portot; USB-s soros átalakítót "
                               "csatlakoztasson, és nézze meg az Eszközkezelő „Portok (COM és "
                               "LPT)” csoportját)\n");
    // The union of both sources: ports {1, 3} and names for {3, 5} give 1, 3, 5, where COM1 gets
    // the general "soros port" and COM5 appears although the registry table lacks it.
    std::vector<int> all = ports;
    for (const auto& [n, name] : names)
        all.push_back(n);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (int n : all) {
        const auto it = names.find(n);
        const QString what = it != names.end() ? it->second : QStringLiteral("soros port");
        // The description goes in last, so a "%1" inside a device's name is not taken for a place
        // marker.
        text += QStringLiteral("  COM%1  %2\n").arg(n).arg(what);
    }
    return text;
}

// Never returns: it throws PortLinkError for every number, so a caller must be ready to catch it.
QString linkComPort(int number, const QString&, const SystemPaths&)
{
    throw PortLinkError(QStringLiteral("Windows-on a COM%1 portot a rendszer adja, nem kell a "
                                       "munkakönyvtárban linket írni: válassza ki a beállításokban "
                                       "a pénztárgép portját. %2")
                            .arg(number)
                            .arg(kDeviceManager));
}

// Picks the text by the step that failed and, for Open alone, by the Windows error code too. Cases
// that end in `break` reach the general text at the end, which shows the code.
QString openFailureText(const QString& port, const QString&, uint32_t baud, const SerialOpenError& error)
{
    const DWORD code = DWORD(error.err);
    switch (error.step) {
    case SerialOpenError::Open:
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_DEV_NOT_EXIST
            || code == ERROR_BAD_UNIT || code == ERROR_NOT_READY)
            return QStringLiteral("A(z) %1 port nem található ezen a gépen. Ha USB-s soros "
                                  "átalakítót használ, csatlakoztassa, és nézze meg, melyik COM "
                                  "portot kapta. %2 Válassza ki a beállításokban a pénztárgép "
                                  "portját!")
                .arg(port, kDeviceManager);
        // Windows opens a serial port for one program at a time, and a second open typically fails
        // with "access denied"; hence the same advice as for Busy.
        if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION)
            return QStringLiteral("A(z) %1 portot egy másik program használja (például egy másik "
                                  "pénztárgép- vagy modemprogram, vagy ennek a programnak egy "
                                  "másik példánya). Zárja be azt a programot, majd próbálja "
                                  "újra!")
                .arg(port);
        // An Open error outside both groups, such as 31 (ERROR_GEN_FAILURE), gets the general text
        // with that number in it.
        break;
    case SerialOpenError::Busy:
        return QStringLiteral("A(z) %1 portot egy másik program használja (például egy másik "
                              "pénztárgép- vagy modemprogram, vagy ennek a programnak egy másik "
                              "példánya). Zárja be azt a programot, majd próbálja újra!")
            .arg(port);
    case SerialOpenError::NotSerial:
        return QStringLiteral("A(z) %1 nem soros port. %2 Válassza ki a beállításokban a "
                              "pénztárgép portját!")
            .arg(port, kDeviceManager);
    case SerialOpenError::Speed:
        return QStringLiteral("A(z) %1 port nem tudja a(z) %2 baud sebességet. Válasszon a "
                              "beállításokban másik sebességet, és állítsa ugyanazt a "
                              "pénztárgépen is!")
            .arg(port)
            .arg(baud);
    case SerialOpenError::Setup: break;
    }
    // Also the answer for a failed Setup step, and it keeps the function returning a text for a
    // step value the switch does not list.
    return QStringLiteral("A(z) %1 port nem nyitható meg (Windows-hibakód: %2). Ellenőrizze, hogy "
                          "a kábel csatlakozik-e, hogy a port működik-e az Eszközkezelőben, és "
                          "hogy a beállításokban jó portot adott-e meg!")
        .arg(port)
        .arg(error.err);
}

} // namespace rexon
