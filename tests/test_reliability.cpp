// What must hold whatever the program is fed: the settings file is never
// torn by a crash mid-write, unwritable files change nothing, outside text
// never shows as markup, and a long auto-play over bad files stays bounded.
#include "PictureFixtures.h"
#include "TestSupport.h"

#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "platform/Profile.h"
#include "storage/SettingsFile.h"
#include "ui/Main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A write big enough to take a while: the list keys of a long list.
void WriteLongList(const std::string& path, const std::string& tag)
{
    platform::ProfileFile file(path);
    file.WriteInteger("List", "Number", 3000);
    for (int k = 1; k <= 3000; ++k) {
        file.WriteString("List", std::to_string(k), "/pictures/" + tag + "/picture-" + std::to_string(k) + ".jpg");
        file.WriteString("Comment", std::to_string(k), tag + " title " + std::to_string(k));
    }
    file.Flush();
}

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

TEST(NoDataLost, KilledWriterLeavesTheFileAsBeforeOrAsAfter)
{
    TempDir dir;
    const std::string path = dir.Path("vistrel.ini");
    WriteLongList(path, "before");
    const std::string before = ReadBytes(path);
    WriteLongList(path, "after");
    const std::string after = ReadBytes(path);
    ASSERT_NE(before, after);

    // Kill moments spread over twice the time one write takes.
    QElapsedTimer clock;
    clock.start();
    WriteLongList(path, "after");
    const qint64 writeUs = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);
    std::mt19937 random(42);
    int sawBefore = 0, sawAfter = 0;
    for (int round = 0; round < 150; ++round) {
        WriteBytes(path, before);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WriteLongList(path, "after");
            _exit(0);
        }
        usleep(static_cast<useconds_t>(random() % (2 * writeUs)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::string now = ReadBytes(path);
        ASSERT_TRUE(now == before || now == after) << "torn file in round " << round << ", " << now.size() << " bytes";
        (now == before ? sawBefore : sawAfter)++;
    }
    // Both outcomes happened, so the kills really fell inside and outside the write.
    EXPECT_GT(sawBefore, 0);
    EXPECT_GT(sawAfter, 0);
}

// Root writes anything, so the check runs in a child that gives up root.
TEST(NoDataLost, ReadOnlyFileOrFolderGivesTheWriteErrorAndChangesNothing)
{
    TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string readOnlyFile = dir.Path("file.ini");
    WriteBytes(readOnlyFile, "[Position]\r\nLeft=1\r\n");
    chmod(readOnlyFile.c_str(), 0444);
    const std::string folder = dir.Path("folder");
    mkdir(folder.c_str(), 0555);
    const std::string inReadOnlyFolder = folder + "/vistrel.ini";

    // Looked up before the fork: the child of a threaded process should call
    // nothing that may take a lock.
    const passwd* nobody = getpwnam("nobody");
    const bool dropRoot = geteuid() == 0;
    ASSERT_TRUE(!dropRoot || nobody);
    const uid_t uid = dropRoot ? nobody->pw_uid : 0;
    const gid_t gid = dropRoot ? nobody->pw_gid : 0;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (dropRoot && (setgid(gid) != 0 || setuid(uid) != 0)) _exit(90);
        int failures = 0;
        for (const std::string& path : {readOnlyFile, inReadOnlyFolder}) {
            try {
                storage::WritePosition(path, 5, 6);
                failures |= 1;
            } catch (const platform::WriteError& e) {
                if (std::string(e.what()) != path + " に書き込めません") failures |= 2;
            }
        }
        _exit(failures);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a write succeeded, 2: wrong message, 90: could not drop root";
    EXPECT_EQ(ReadBytes(readOnlyFile), "[Position]\r\nLeft=1\r\n");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(inReadOnlyFolder)));
    chmod(folder.c_str(), 0755);
}

TEST(PlainText, MessageBoxesShowMarkupAndInvalidBytesAsText)
{
    // The real message boxes: found while open, then answered.
    platform::InstallPrompts(nullptr);
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // Reads the next box that opens, then answers it.
    auto readNextBox = [&] {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shown = box->text();
            format = box->textFormat();
            box->accept();
        });
    };
    readNextBox();
    platform::ShowPlainMessage("<b>bold</b> & \x82\xa0 name.jpgが存在しません");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("<b>bold</b> & ")));
    EXPECT_TRUE(shown.contains(QString::fromUtf8("あ"))); // Shift-JIS bytes shown decoded

    readNextBox();
    platform::ReportError("<i>x</i> は開けません");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, QString::fromUtf8("<i>x</i> は開けません."));
}

// Auto-play at a 1 ms interval over good pictures, missing files, unreadable
// files and broken data, with every box answered after letting ticks through.
TEST(Soak, LongAutoPlayOverBadFilesStaysBounded)
{
    TempDir dir;
    FakePrompts prompts;
    WriteBytes(dir.Path("good.bmp"), Encoded(PatternImage(64, 48), "bmp"));
    WriteBytes(dir.Path("good.jpg"), MakeJpeg(PatternImage(80, 60)));
    WriteBytes(dir.Path("broken.jpg"), "\xff\xd8\xff\xe0 not really");
    WriteBytes(dir.Path("broken.bmp"), "BM broken");
    WriteBytes(dir.Path("locked.bmp"), Encoded(PatternImage(8, 8), "bmp"));
    chmod(dir.Path("locked.bmp").c_str(), 0); // unreadable, at least when not root
    WriteBytes(dir.Path("odd.png"), "png");
    const std::vector<std::string> names = {"good.bmp", "missing.jpg", "broken.jpg", "good.jpg", "locked.bmp",
                                            "broken.bmp", "odd.png", ""};
    std::string ini = "[List]\nNumber=" + std::to_string(names.size()) + "\n";
    for (size_t i = 0; i < names.size(); ++i)
        ini += std::to_string(i + 1) + "=" + (names[i].empty() ? "" : dir.Path(names[i])) + "\n";
    WriteBytes(dir.Path("vistrel.ini"), ini);

    TForm1 form({"/D=" + dir.Path("none.dat")}, dir.Path("vistrel.ini"));
    form.State().ClearEntries();
    std::vector<std::string> files, titles;
    storage::ReadStoredList(dir.Path("vistrel.ini"), files, titles);
    for (const auto& f : files) form.State().AppendEntry(f, "t");
    form.show();

    // A box stays open for a moment with the event loop running, so ticks
    // arrive under it; they must not open more boxes.
    int boxesSeen = 0;
    prompts.whileBoxOpen = [&boxesSeen] {
        if (++boxesSeen % 8 != 0) return;
        QElapsedTimer open;
        open.start();
        while (open.elapsed() < 3) QCoreApplication::processEvents();
    };
    constexpr int kSteps = 20000;
    int steps = 0;
    long warmResident = 0;
    auto tick = form.Timer1->OnTimer;
    form.Timer1->OnTimer = [&] {
        if (platform::OpenBoxCount() == 0 && form.State().AutoPlay) {
            ++steps;
            if (steps == 2000) warmResident = ResidentKiB();
        }
        tick();
    };
    form.State().AutoPlay = true;
    form.SetIntervalMs(1);
    // The event loop runs flat out (QTest's waits sleep between rounds).
    QElapsedTimer clock;
    clock.start();
    while (steps < kSteps && clock.elapsed() < 600000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_GE(steps, kSteps);
    form.State().AutoPlay = false;

    EXPECT_EQ(prompts.deepestBoxes, 1);
    EXPECT_GT(prompts.Plain().size(), 1000u);
    EXPECT_GT(prompts.Errors().size(), 1000u);
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer holds freed memory in quarantine, so only the plain
    // build can tell growth.)
    EXPECT_LE(ResidentKiB() - warmResident, 8 * 1024) << "resident memory grew after warm-up";
#endif
    EXPECT_TRUE(form.isVisible());
}
