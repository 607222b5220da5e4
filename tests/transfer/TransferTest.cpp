// The transfer library against the register simulator over a real pseudo-terminal.
#include "SimProcess.h"
#include "TempDir.h"

#include "common/Ansi.h"
#include "rexon/ArticleList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace transfertest;
using protocol::Article;
using protocol::Memory;

namespace {

using Clock = std::chrono::steady_clock;

// Field-by-field comparison with the first difference in the message.
::testing::AssertionResult sameMemory(const Memory& expected, const Memory& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
            << "register holds " << actual.size() << " PLUs, expected " << expected.size();
    for (const auto& [plu, a] : expected) {
        auto it = actual.find(plu);
        if (it == actual.end())
            return ::testing::AssertionFailure() << "PLU " << plu << " missing";
        const Article& b = it->second;
        if (!(a == b))
            return ::testing::AssertionFailure()
                << "PLU " << plu << " differs: name '" << b.name << "' vat " << b.vat << " dept "
                << b.department << " barcode " << b.barcode << " price " << b.price << " pd " << b.decimals;
    }
    return ::testing::AssertionSuccess();
}

QString statusLine()
{
    const QStringList lines = reportLines();
    return lines.size() >= 2 ? lines[1] : QString();
}

class Transfer : public ::testing::Test {
protected:
    testsupport::TempWorkDir dir;
};

} // namespace

TEST_F(Transfer, FullListArrivesFieldByFieldAndAReuploadSendsOnlyTheChanges)
{
    SimProcess sim(dir.path());
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    // Every PLU but a few gaps, so that PLUs can be added later.
    std::vector<Article> list = sampleArticles(8179, {100, 4000, 8000});
    ASSERT_EQ(list.size(), 8176u);
    writeArticles(list);
    EXPECT_EQ(callLibrary(), 0);
    EXPECT_TRUE(statusLine().startsWith(QStringLiteral("#0"))) << statusLine().toStdString();
    EXPECT_TRUE(sameMemory(byPlu(list), readRegisterMemory(sim.memoryFile())));
    EXPECT_EQ(sim.lastValue(QStringLiteral("upserts")), 8176);
    // What was committed is kept for the next upload's difference.
    EXPECT_EQ(rexon::readLastUpload(QString::fromLatin1(rexon::kLastUploadName)), byPlu(list));

    // Change three, add two, delete two; the order of the file does not matter.
    list[10].price += 1;
    list[5000].name = "Changed";
    list[8100].barcode = protocol::kNoBarcode;
    const uint32_t gone[] = {list[7000].plu, list[20].plu};
    list.erase(list.begin() + 7000);
    list.erase(list.begin() + 20);
    Article added = list[0];
    added.plu = 100;
    list.push_back(added);
    added.plu = 8000;
    list.insert(list.begin(), added);
    writeArticles(list);
    EXPECT_EQ(callLibrary(), 0);
    EXPECT_TRUE(statusLine().startsWith(QStringLiteral("#0"))) << statusLine().toStdString();
    ASSERT_EQ(sim.sessions(2).size(), 2);
    EXPECT_EQ(sim.lastValue(QStringLiteral("upserts")), 5);
    EXPECT_EQ(sim.lastValue(QStringLiteral("deletes")), 2);
    EXPECT_TRUE(sameMemory(byPlu(list), readRegisterMemory(sim.memoryFile())));
    EXPECT_TRUE(reportLines().value(0).contains(QStringLiteral("küldve: 5, törölve: 2")))
        << reportLines().value(0).toStdString();
    // The per-record log: every PLU of the file once, then the deleted ones.
    const QString log = common::fromAnsi(testsupport::readAll(QStringLiteral("OUT.TXT")));
    EXPECT_EQ(log.count(QStringLiteral("\telküldve, tárolva\r\n")), 5);
    EXPECT_EQ(log.count(QStringLiteral("\tváltozatlan\r\n")), int(list.size()) - 5);
    for (uint32_t plu : gone)
        EXPECT_TRUE(log.contains(QStringLiteral("\n%1\ttörölve\r\n").arg(plu, 5, 10, QLatin1Char('0'))))
            << plu;
    EXPECT_TRUE(log.contains(QStringLiteral("\n08000\telküldve, tárolva\r\n")));

    // Unchanged: nothing travels, the commit still checks the whole memory.
    EXPECT_EQ(callLibrary(), 0);
    ASSERT_EQ(sim.sessions(3).size(), 3);
    EXPECT_EQ(sim.lastValue(QStringLiteral("upserts")), 0);
    EXPECT_TRUE(sim.sessions().last().startsWith(QStringLiteral("SESSION committed")));
}

TEST_F(Transfer, AFullRegisterOfEveryPluArrivesFieldByField)
{
    SimProcess sim(dir.path());
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    std::vector<Article> list = sampleArticles(protocol::kMaxPlu);
    ASSERT_EQ(list.size(), 8179u);
    // The narrowest and the widest value of every field at the two ends of the range.
    Article& low = list.front();
    low.name = "A";
    low.vat = 1;
    low.department = 1;
    low.barcode = protocol::kNoBarcode;
    low.price = 0;
    low.decimals = 0;
    Article& high = list.back();
    high.name = common::toAnsi(QStringLiteral("Őszibarack konzerv ÁÉŰŐÍ")).toStdString();
    ASSERT_EQ(high.name.size(), protocol::kMaxNameBytes);
    high.vat = 5;
    high.department = 12;
    high.barcode = "5999999999999";
    high.price = protocol::kMaxPrice;
    high.decimals = 3;
    writeArticles(list);

    EXPECT_EQ(callLibrary(), 0);
    EXPECT_TRUE(statusLine().startsWith(QStringLiteral("#0"))) << statusLine().toStdString();
    const Memory memory = readRegisterMemory(sim.memoryFile());
    EXPECT_EQ(memory.size(), 8179u);
    EXPECT_TRUE(sameMemory(byPlu(list), memory));
    EXPECT_EQ(sim.lastValue(QStringLiteral("upserts")), 8179);
    EXPECT_TRUE(sim.sessions().last().startsWith(QStringLiteral("SESSION committed")));
}

TEST_F(Transfer, AnEmptyArticleFileEmptiesTheRegister)
{
    SimProcess sim(dir.path());
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    writeArticles(sampleArticles(300));
    ASSERT_EQ(callLibrary(), 0);
    writeArticles({});
    EXPECT_EQ(callLibrary(), 0) << statusLine().toStdString();
    EXPECT_TRUE(readRegisterMemory(sim.memoryFile()).empty());
    EXPECT_EQ(sim.lastValue(QStringLiteral("deletes")), 300);
}

TEST_F(Transfer, NoisyLineCostsRetriesNeverWrongData)
{
    SimProcess sim(dir.path(),
                   {QStringLiteral("--corrupt"), QStringLiteral("0.02"), QStringLiteral("--drop"),
                    QStringLiteral("0.003"), QStringLiteral("--seed"), QStringLiteral("11")});
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    const std::vector<Article> list = sampleArticles(1500);
    writeArticles(list);
    EXPECT_EQ(callLibrary(), 0);
    EXPECT_TRUE(statusLine().startsWith(QStringLiteral("#0"))) << statusLine().toStdString();
    EXPECT_TRUE(sameMemory(byPlu(list), readRegisterMemory(sim.memoryFile())));
    EXPECT_EQ(sim.lastValue(QStringLiteral("upserts")), 1500);
    // The line really was bad: frames had to be sent again.
    const QString first = reportLines().value(0);
    const int at = first.indexOf(QStringLiteral("ismételt keret: "));
    ASSERT_GE(at, 0) << first.toStdString();
    EXPECT_GT(first.mid(at + 16).section(QLatin1Char(','), 0, 0).toInt(), 0) << first.toStdString();
}

// A line that loses 5 % of its bytes both ways: most frames and answers lose some, each loss
// costs a short wait and a frame sent again, never the upload or a wrong report.
TEST_F(Transfer, ALineLosingBytesCostsFramesSentAgainNeverTheUpload)
{
    SimProcess sim(
        dir.path(),
        {QStringLiteral("--drop"), QStringLiteral("0.05"), QStringLiteral("--seed"), QStringLiteral("3")});
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    const std::vector<Article> list = sampleArticles(600);
    writeArticles(list);
    EXPECT_EQ(callLibrary(), 0);
    EXPECT_TRUE(statusLine().startsWith(QStringLiteral("#0"))) << statusLine().toStdString();
    EXPECT_TRUE(sameMemory(byPlu(list), readRegisterMemory(sim.memoryFile())));
    const QString first = reportLines().value(0);
    const int at = first.indexOf(QStringLiteral("ismételt keret: "));
    ASSERT_GE(at, 0) << first.toStdString();
    EXPECT_GT(first.mid(at + 16).section(QLatin1Char(','), 0, 0).toInt(), 10) << first.toStdString();
}

TEST_F(Transfer, LostAcknowledgementsMakeNothingHappenTwice)
{
    // Acknowledgements lost in the middle and at the end of the data, and the commit's answer.
    QStringList options;
    for (int n : {3, 4, 5, 20, 38, 39, 40, 41, 42, 43, 44, 45})
        options << QStringLiteral("--lose-ack") << QString::number(n);
    options << QStringLiteral("--lose-commit-reply") << QStringLiteral("1");
    SimProcess sim(dir.path(), options);
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    const std::vector<Article> list = sampleArticles(400);
    writeArticles(list);
    EXPECT_EQ(callLibrary(), 0);
    EXPECT_TRUE(statusLine().startsWith(QStringLiteral("#0"))) << statusLine().toStdString();
    const QStringList sessions = sim.sessions(1);
    ASSERT_EQ(sessions.size(), 1) << sessions.join('\n').toStdString();
    EXPECT_TRUE(sessions[0].startsWith(QStringLiteral("SESSION committed")));
    EXPECT_EQ(sim.lastValue(QStringLiteral("upserts")), 400);
    // The host asked where the register stood instead of sending frames again.
    EXPECT_EQ(sim.lastValue(QStringLiteral("duplicates")), 0);
    EXPECT_TRUE(sameMemory(byPlu(list), readRegisterMemory(sim.memoryFile())));
}

TEST_F(Transfer, SlowRegisterIsWaitedFor)
{
    // Each answer comes 600 ms late: longer than the first turnaround allowance.
    SimProcess sim(dir.path(), {QStringLiteral("--delay"), QStringLiteral("600")});
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    const std::vector<Article> list = sampleArticles(60);
    writeArticles(list);
    EXPECT_EQ(callLibrary(), 0) << statusLine().toStdString();
    EXPECT_TRUE(sameMemory(byPlu(list), readRegisterMemory(sim.memoryFile())));
    EXPECT_EQ(sim.lastValue(QStringLiteral("upserts")), 60);
}

TEST_F(Transfer, RejectedRecordIsNamedAndTheRegisterKeepsItsList)
{
    SimProcess sim(dir.path());
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    std::vector<Article> list = sampleArticles(300);
    writeArticles(list);
    ASSERT_EQ(callLibrary(), 0);
    const QByteArray before = testsupport::readAll(sim.memoryFile());

    list[41].department = 13; // PLU 42; the register has 12 departments
    list[99].price = 2; // a harmless change that must not be applied either
    writeArticles(list);
    EXPECT_EQ(callLibrary(), 6);
    const QString status = statusLine();
    EXPECT_TRUE(status.startsWith(QStringLiteral("#6"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("00042"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("gyüjtő (13)"))) << status.toStdString();
    EXPECT_EQ(testsupport::readAll(sim.memoryFile()), before);
    EXPECT_TRUE(sim.sessions(2).last().startsWith(QStringLiteral("SESSION rejected")));
    // Both changed records reached the register, and neither was stored.
    EXPECT_TRUE(reportLines().value(0).contains(QStringLiteral("küldve: 2 (nem tárolva), törölve: 0")))
        << reportLines().value(0).toStdString();
    // The per-record log marks it.
    const QString log = common::fromAnsi(testsupport::readAll(QStringLiteral("OUT.TXT")));
    EXPECT_TRUE(log.contains(QStringLiteral("00042\tELUTASÍTVA"))) << log.left(200).toStdString();
    // The register kept its list: the one other record sent is not stored, the 298 the
    // difference left out are there as they are.
    EXPECT_TRUE(log.contains(QStringLiteral("00100\tnincs tárolva"))) << log.left(200).toStdString();
    EXPECT_EQ(log.count(QStringLiteral("\tnincs tárolva")), 1);
    EXPECT_EQ(log.count(QStringLiteral("\tváltozatlan")), 298);
}

// The register states what it can hold and which departments it has: a longer list is refused
// before anything is sent, and no refusal names an empty range.
TEST_F(Transfer, AListOverTheRegistersCapacityIsRefusedBeforeSending)
{
    SimProcess sim(dir.path(), {QStringLiteral("--capacity"), QStringLiteral("100")});
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    writeArticles(sampleArticles(300));
    EXPECT_EQ(callLibrary(), 6);
    EXPECT_TRUE(statusLine().startsWith(QStringLiteral(
        "#6 A lista 300 PLU-t tartalmaz, de a pénztárgép (COM1, 115200) legfeljebb 100 PLU-t")))
        << statusLine().toStdString();
    EXPECT_TRUE(reportLines().value(0).contains(QStringLiteral("küldve: 0, törölve: 0")))
        << reportLines().value(0).toStdString();
    EXPECT_TRUE(readRegisterMemory(sim.memoryFile()).empty());
    EXPECT_TRUE(sim.sessions(1).last().startsWith(
        QStringLiteral("SESSION aborted upserts=0 deletes=0 duplicates=0 frames=0")))
        << sim.sessions().join(QLatin1Char('|')).toStdString();

    // A list that fits goes through.
    writeArticles(sampleArticles(100));
    EXPECT_EQ(callLibrary(), 0) << statusLine().toStdString();
    EXPECT_EQ(readRegisterMemory(sim.memoryFile()).size(), 100u);
}

// A register that answers everything seconds late still gets its list, acknowledgements
// included.
TEST_F(Transfer, ARegisterThatAnswersLateStillGetsTheList)
{
    SimProcess sim(dir.path(), {QStringLiteral("--delay"), QStringLiteral("2000")});
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    const std::vector<Article> list = sampleArticles(600);
    writeArticles(list);
    EXPECT_EQ(callLibrary(), 0) << statusLine().toStdString();
    EXPECT_TRUE(readRegisterMemory(sim.memoryFile()) == byPlu(list));
}

TEST_F(Transfer, EveryRefusedRecordIsMarkedInTheLog)
{
    // More refusals than one answer can carry.
    QStringList options;
    for (uint32_t plu = 2; plu <= 80; plu += 2)
        options << QStringLiteral("--refuse-plu") << QString::number(plu);
    SimProcess sim(dir.path(), options);
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    writeArticles(sampleArticles(100));
    EXPECT_EQ(callLibrary(), 6);
    EXPECT_TRUE(statusLine().contains(QStringLiteral("Összesen 40 PLU-t"))) << statusLine().toStdString();
    const QString log = common::fromAnsi(testsupport::readAll(QStringLiteral("OUT.TXT")));
    EXPECT_EQ(log.count(QStringLiteral("ELUTASÍTVA")), 40);
    EXPECT_TRUE(log.contains(QStringLiteral("00080\tELUTASÍTVA"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("00081\tnincs tárolva"))) << log.toStdString();
    EXPECT_TRUE(readRegisterMemory(sim.memoryFile()).empty());
}

TEST_F(Transfer, SilentRegisterIsReportedWithinSeconds)
{
    SimProcess sim(dir.path(), {QStringLiteral("--silent")});
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("9600"));
    writeArticles(sampleArticles(50));
    const auto start = Clock::now();
    EXPECT_EQ(callLibrary(), 4);
    const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(seconds, 6.0);
    EXPECT_TRUE(statusLine().startsWith(QStringLiteral("#4 Nincs válasz a pénztárgéptől (COM1, 9600)")))
        << statusLine().toStdString();
}

TEST_F(Transfer, MissingPortGivesAReportNotAHang)
{
    // A link the user made that points nowhere, and a port with no link and no device.
    ASSERT_EQ(::symlink("/nonexistent/ttyUSB9", "COM7"), 0);
    writeKonfig(QStringLiteral("COM7"), QStringLiteral("9600"));
    writeArticles(sampleArticles(5));
    const auto start = Clock::now();
    EXPECT_EQ(callLibrary(), 3);
    EXPECT_TRUE(statusLine().startsWith(QStringLiteral(
        "#3 A(z) COM7 port eszköze (/nonexistent/ttyUSB9, a munkakönyvtár COM7 linkje szerint) "
        "nem található.")))
        << statusLine().toStdString();
    EXPECT_TRUE(statusLine().contains(QStringLiteral("plutool ports"))) << statusLine().toStdString();
    EXPECT_FALSE(statusLine().contains(QStringLiteral("No such"))) << statusLine().toStdString();
    writeKonfig(QStringLiteral("COM250"), QStringLiteral("9600"));
    const int rc = callLibrary();
    EXPECT_TRUE(rc == 3 || rc == 4) << rc; // /dev/ttyS249 is absent, or a port with nothing on it
    if (rc == 3) {
        EXPECT_TRUE(statusLine().contains(QStringLiteral("(/dev/ttyS249) nem található")))
            << statusLine().toStdString();
    }
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 8.0);
}

TEST_F(Transfer, EverySpeedOfTheSettingsListReachesTheRegister)
{
    const std::vector<Article> list = sampleArticles(40);
    writeArticles(list);
    bool first = true;
    for (const char* speed : {"9600", "19200", "28800"}) {
        // The simulator paces the line at the speed and garbles what a host sends at another.
        SimProcess sim(dir.path(), {QStringLiteral("--baud"), QString::fromLatin1(speed)});
        writeKonfig(QStringLiteral("COM1"), QString::fromLatin1(speed));
        EXPECT_EQ(callLibrary(), 0) << speed << " " << statusLine().toStdString();
        // After the first speed each register starts empty while the host's copy of its last
        // upload says otherwise: what the copy had sent ahead of the answer is dropped with its
        // session, then the whole list goes in a new one.
        const QStringList sessions = sim.sessions(first ? 1 : 2);
        EXPECT_EQ(sessions.size(), first ? 1 : 2) << speed;
        EXPECT_TRUE(sessions.value(0).startsWith(first ? QStringLiteral("SESSION committed")
                                                       : QStringLiteral("SESSION superseded")))
            << speed;
        EXPECT_TRUE(sessions.last().startsWith(QStringLiteral("SESSION committed"))) << speed;
        first = false;
        EXPECT_TRUE(sameMemory(byPlu(list), readRegisterMemory(sim.memoryFile()))) << speed;
        EXPECT_TRUE(reportLines().value(0).contains(QStringLiteral("%1 baud").arg(QLatin1String(speed))));
        QFile::remove(sim.memoryFile());
    }
}

TEST_F(Transfer, ANoisyLineIsNotASilentRegister)
{
    writeArticles(sampleArticles(20));
    {
        // Every answer of the register arrives spoiled beyond repair.
        SimProcess sim(dir.path(), {QStringLiteral("--corrupt-replies"), QStringLiteral("0.5")});
        writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
        EXPECT_EQ(callLibrary(), 7);
        EXPECT_TRUE(statusLine().startsWith(QStringLiteral("#7 A soros vonal zajos (COM1, 115200)")))
            << statusLine().toStdString();
        EXPECT_TRUE(statusLine().contains(QStringLiteral("sebesség"))) << statusLine().toStdString();
        // Nothing reached the register's memory.
        EXPECT_TRUE(reportLines().value(0).contains(QStringLiteral("küldve: 0, törölve: 0")))
            << reportLines().value(0).toStdString();
    }
    {
        // The host at another speed than the register: the register hears garbage and keeps
        // quiet, which is told apart from noise on the host's side only by the silence.
        SimProcess sim(dir.path(), {QStringLiteral("--baud"), QStringLiteral("28800")});
        writeKonfig(QStringLiteral("COM1"), QStringLiteral("19200"));
        EXPECT_EQ(callLibrary(), 4);
        EXPECT_TRUE(statusLine().startsWith(QStringLiteral("#4 Nincs válasz a pénztárgéptől (COM1, 19200)")))
            << statusLine().toStdString();
        EXPECT_TRUE(sim.sessions(0, 300).isEmpty());
    }
}

TEST_F(Transfer, BadPortTextOrSpeedOpensNothing)
{
    // A working register on COM1 that must see no byte.
    SimProcess sim(dir.path());
    writeArticles(sampleArticles(5));
    struct Case {
        const char* port;
        const char* speed;
    };
    const Case cases[] = {
        {"COM0", "9600"},  {"COM256", "9600"},  {"COM01", "9600"},      {"LPT1", "9600"}, {"", "9600"},
        {"COM1 ", "9600"}, {"../COM1", "9600"}, {"/dev/pts/0", "9600"}, {"COM1", "9601"}, {"COM1", ""},
        {"COM1", "96OO"},  {"COM1", "0"},       {"COM1", "-9600"},
    };
    for (const Case& c : cases) {
        writeKonfig(QString::fromLatin1(c.port), QString::fromLatin1(c.speed));
        EXPECT_EQ(callLibrary(), 1) << c.port << " " << c.speed;
        EXPECT_TRUE(statusLine().startsWith(QStringLiteral("#1 A KONFIG.TXT-ben megadott")))
            << statusLine().toStdString();
    }
    EXPECT_TRUE(sim.sessions(0, 300).isEmpty());
    // The register is still there and untouched: a good line reaches it.
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    EXPECT_EQ(callLibrary(), 0);
}

// The Hello goes out while the article file is read; a wrong article file is still reported
// as such whatever the port or the register does, and the register stores nothing.
TEST_F(Transfer, ArticleFileErrorsComeBeforeThePortAndTheRegister)
{
    const Memory stored = byPlu(sampleArticles(5));
    struct Line {
        const char* what;
        QStringList sim;
        bool present; // false: no register, and COM7 leads nowhere
    };
    ASSERT_EQ(::symlink("/nonexistent/ttyUSB9", "COM7"), 0);
    const Line lines[] = {
        {"no port", {}, false},
        {"silent register", {QStringLiteral("--silent")}, true},
        {"another model", {QStringLiteral("--model"), QStringLiteral("Masik")}, true},
        {"answering register", {}, true},
    };
    struct Article {
        const char* what;
        QByteArray text; // empty: no ARTICLE.TXT
        const char* status;
    };
    const Article articles[] = {
        {"missing", {}, "#2 Az ARTICLE.TXT nem olvasható: File not found"},
        {"bad price", "#1\r\n#\r\n#\r\n$00001\tA                 \t1\t1\t0000000000000\t12,5\t0\t0\r\n",
         "#2 Hibás sor az ARTICLE.TXT fájlban (4. sor, PLU 00001)"},
        {"duplicate",
         "#1\r\n#\r\n#\r\n$00001\tA\t1\t1\t0000000000000\t10\t0\t0\r\n"
         "$00001\tB\t1\t1\t0000000000000\t10\t0\t0\r\n",
         "#2 A(z) 1 PLU kétszer szerepel az ARTICLE.TXT fájlban (4. és 5. sor)."},
    };
    for (const Line& line : lines) {
        writeKonfig(QLatin1String(line.present ? "COM1" : "COM7"), QStringLiteral("9600"));
        std::optional<SimProcess> sim;
        if (line.present) {
            // The register holds a list of its own, which must stay.
            writeArticles(sampleArticles(5));
            {
                SimProcess fill(dir.path());
                ASSERT_EQ(callLibrary(), 0);
            }
            sim.emplace(dir.path(), line.sim);
        }
        for (const Article& a : articles) {
            QFile::remove(QStringLiteral("ARTICLE.TXT"));
            if (!a.text.isEmpty())
                testsupport::writeAll(QStringLiteral("ARTICLE.TXT"), a.text);
            const auto start = Clock::now();
            EXPECT_EQ(callLibrary(), 2) << line.what << ", " << a.what;
            // It need not wait for a silent register.
            EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0)
                << line.what << ", " << a.what;
            EXPECT_TRUE(statusLine().startsWith(QString::fromUtf8(a.status)))
                << line.what << ", " << a.what << ": " << statusLine().toStdString();
            EXPECT_TRUE(reportLines().value(0).contains(QStringLiteral("küldve: 0, törölve: 0")))
                << reportLines().value(0).toStdString();
        }
        if (sim) {
            // Only Hellos went out: each session the register opened was dropped by the next
            // Hello, none was committed or aborted.
            for (const QString& session : sim->sessions(0, 300))
                EXPECT_TRUE(session.startsWith(QStringLiteral("SESSION superseded")))
                    << line.what << ": " << session.toStdString();
            EXPECT_TRUE(sameMemory(stored, readRegisterMemory(sim->memoryFile()))) << line.what;
        }
    }
    // A connection file that cannot be used is still reported before the article file.
    QFile::remove(QStringLiteral("ARTICLE.TXT"));
    writeKonfig(QStringLiteral("COM0"), QStringLiteral("9600"));
    EXPECT_EQ(callLibrary(), 1);
    EXPECT_TRUE(statusLine().startsWith(QStringLiteral("#1 A KONFIG.TXT-ben megadott")))
        << statusLine().toStdString();
}

// The article file is read beside the handshake: what the port or the register do wrong is
// reported as before when the article file is good.
TEST_F(Transfer, AGoodArticleFileLeavesThePortsAndTheRegistersOwnReports)
{
    writeArticles(sampleArticles(300));
    ASSERT_EQ(::symlink("/nonexistent/ttyUSB9", "COM7"), 0);
    writeKonfig(QStringLiteral("COM7"), QStringLiteral("9600"));
    EXPECT_EQ(callLibrary(), 3);
    EXPECT_TRUE(statusLine().startsWith(QStringLiteral("#3 "))) << statusLine().toStdString();
    // Every PLU of the article file is in the log, not stored.
    EXPECT_TRUE(testsupport::readAll(QStringLiteral("OUT.TXT")).contains("00300\tnincs t"));
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("9600"));
    {
        SimProcess sim(dir.path(), {QStringLiteral("--model"), QStringLiteral("Masik")});
        EXPECT_EQ(callLibrary(), 5);
        EXPECT_TRUE(statusLine().startsWith(QStringLiteral("#5 A pénztárgép típusa (Masik)")))
            << statusLine().toStdString();
        // The session it opened was aborted, as after any failure.
        EXPECT_EQ(sim.sessions(1).value(0).section(u' ', 0, 1), QStringLiteral("SESSION aborted"));
    }
    {
        SimProcess sim(dir.path(), {QStringLiteral("--baud"), QStringLiteral("9600")});
        EXPECT_EQ(callLibrary(), 0) << statusLine().toStdString();
        EXPECT_TRUE(sameMemory(byPlu(sampleArticles(300)), readRegisterMemory(sim.memoryFile())));
    }
}

// The provisional report is written beside the handshake: one that cannot be written still ends
// the call with 9 and nothing else written, whatever the article file, and the register keeps
// its list.
TEST_F(Transfer, AReportThatCannotBeWrittenEndsTheCallBeforeAnythingElse)
{
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    writeArticles(sampleArticles(5));
    SimProcess sim(dir.path());
    ASSERT_EQ(callLibrary(), 0);
    ASSERT_TRUE(QFile::remove(QStringLiteral("RAPORT.TXT")));
    ASSERT_TRUE(QFile::remove(QStringLiteral("OUT.TXT")));
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("RAPORT.TXT"))); // a folder cannot be replaced
    writeArticles(sampleArticles(8)); // changes that must not arrive
    EXPECT_EQ(callLibrary(), 9);
    testsupport::writeAll(QStringLiteral("ARTICLE.TXT"), "#1\r\n#\r\n#\r\n$1\tA\r\n");
    EXPECT_EQ(callLibrary(), 9);
    EXPECT_FALSE(QFile::exists(QStringLiteral("OUT.TXT")));
    EXPECT_TRUE(QFileInfo(QStringLiteral("RAPORT.TXT")).isDir());
    const QStringList sessions = sim.sessions(1, 300);
    ASSERT_FALSE(sessions.isEmpty());
    EXPECT_TRUE(sessions[0].startsWith(QStringLiteral("SESSION committed")));
    for (int i = 1; i < sessions.size(); ++i)
        EXPECT_TRUE(sessions[i].startsWith(QStringLiteral("SESSION superseded")))
            << sessions[i].toStdString();
    EXPECT_TRUE(sameMemory(byPlu(sampleArticles(5)), readRegisterMemory(sim.memoryFile())));
}

// KONFIG.TXT as editors leave it: LF line ends (one line to the text reader) still name the
// register's model; a model no register has a name that long is refused as a connection-file
// fault before anything is sent, not as a frame that cannot be built.
TEST_F(Transfer, TheModelOfKonfigTxtEndsAtItsLine)
{
    SimProcess sim(dir.path());
    writeArticles(sampleArticles(20));
    struct Case {
        const char* what;
        QByteArray line;
        int code;
        const char* status;
    };
    const Case cases[] = {
        {"CRLF", "$1\tCOM1:115200:MUX0:1\t5\tTarvo Ilo Vand\r\n", 0, "#0"},
        {"LF", "$1\tCOM1:115200:MUX0:1\t5\tTarvo Ilo Vand\n", 0, "#0"},
        {"LF, and a second line", "$1\tCOM1:115200:MUX0:1\t5\tTarvo Ilo Vand\n# megjegyzes\n", 0, "#0"},
        {"a 10 MB model", "$1\tCOM1:115200:MUX0:1\t5\t" + QByteArray(10 << 20, 'x') + "\r\n", 1,
         "#1 A KONFIG.TXT-ben a pénztárgép típusa 10485760 karakter hosszú, legfeljebb 64 lehet."},
    };
    for (const Case& c : cases) {
        testsupport::writeAll(QStringLiteral("KONFIG.TXT"), c.line);
        EXPECT_EQ(callLibrary(), c.code) << c.what;
        EXPECT_TRUE(statusLine().startsWith(QString::fromUtf8(c.status)))
            << c.what << ": " << statusLine().toStdString();
    }
}
