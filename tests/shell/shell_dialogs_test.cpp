/*
 * Opens QtDialogs' real message boxes and file dialogs offscreen and answers them from inside
 * their own event loops. WhenOpen queues a zero-delay timer that fires once the modal loop is
 * running, finds the active modal widget of the expected type, and hands it to the test to read
 * and press. The tests check the default message title, the mapping of Yes and No to true and
 * false, and how a "|"-separated filter becomes Qt name filters. They also check that the chosen
 * path comes back in the program's text, that Qt's own buttons show Chinese captions, and that a
 * file name outside code page 936 is refused with a warning.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <utility>

#include "shell/qt_text.h"
#include "shell/shell_dialogs.h"
#include "shell_test_support.h"
#include "support/gbk.h"

namespace lilan {
namespace {

using test::Gbk;

// The real boxes, answered by a timer that finds the open modal widget.
class QtDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { test::OffscreenApp(); }

    // The timer must be armed before the blocking call. The caller is then blocked inside the
    // dialog, so the callback finds the dialog already open.
    template <typename Box> void WhenOpen(std::function<void(Box&)> answer) {
        QTimer::singleShot(0, [answer] {
            auto* box = qobject_cast<Box*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            answer(*box);
        });
    }
};

TEST_F(QtDialogsTest, MessageBoxesWithTheDefaultTitle) {
    QtDialogs dialogs;
    QString title, text;
    WhenOpen<QMessageBox>([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
        box.button(QMessageBox::Ok)->click();
    });
    // Called without a title, the box gets the default 信息：.
    dialogs.ShowMessage(Gbk("查询完毕！"));
    EXPECT_EQ(title, QStringLiteral(u"信息："));
    EXPECT_EQ(text, QStringLiteral(u"查询完毕！"));

    struct Case {
        QMessageBox::StandardButton click;
        bool answer;
    };
    // A singleShot fires only once, so each case arms its own answer.
    for (const Case c : {Case{QMessageBox::Yes, true}, Case{QMessageBox::No, false}}) {
        WhenOpen<QMessageBox>([&](QMessageBox& box) {
            title = box.windowTitle();
            EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
            box.button(c.click)->click();
        });
        EXPECT_EQ(dialogs.AskYesNo(Gbk("是否退出程序？"), Gbk("栎澜：")), c.answer);
        EXPECT_EQ(title, QStringLiteral(u"栎澜："));
    }
}

TEST_F(QtDialogsTest, FileDialogTakesTheRequestAndAnswersInCodePage936) {
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral(u"导出.txt"));
    QtDialogs dialogs;
    FileDialogRequest request;
    request.save = true;
    request.title = Gbk("导入导出格式：关键词和网址以,隔开，一行一个");
    // Each "label|pattern" pair becomes "label (pattern)", which gives the two name filters
    // checked below.
    request.filter = Gbk("txt文件|*.txt|全部文件|*.*");
    request.defaultExtension = "txt";
    request.proposedPath = FromQString(dir.filePath(QStringLiteral("last.txt")));
    WhenOpen<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"导入导出格式：关键词和网址以,隔开，一行一个"));
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog.nameFilters(),
                  (QStringList{QStringLiteral(u"txt文件 (*.txt)"), QStringLiteral(u"全部文件 (*.*)")}));
        EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("txt"));
        dialog.selectFile(chosen);
        static_cast<QDialog&>(dialog).accept(); // as the dialog's own button does
    });
    // The selected path comes back converted by FromQString, the same conversion the expectation
    // uses.
    EXPECT_EQ(dialogs.ChooseFile(request), FromQString(chosen));

    // Rejecting the dialog yields no path.
    WhenOpen<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(dialogs.ChooseFile(request), std::nullopt);
}

// Qt's own button texts without their keyboard mnemonics: "是(&Y)" is 是.
QString Plain(QString text) {
    // Removes either a "(&X)" suffix or a lone ampersand: "是(&Y)" becomes 是, and "&Save" becomes
    // Save.
    static const QRegularExpression mnemonic(QStringLiteral(R"(\(&.\)|&)"));
    return text.remove(mnemonic);
}

TEST_F(QtDialogsTest, QtsOwnButtonsSpeakChinese) {
    QtDialogs dialogs;
    QStringList answers;
    WhenOpen<QMessageBox>([&](QMessageBox& box) {
        answers << Plain(box.button(QMessageBox::Yes)->text()) << Plain(box.button(QMessageBox::No)->text());
        box.button(QMessageBox::No)->click();
    });
    dialogs.AskYesNo(Gbk("是否退出程序？"));
    EXPECT_EQ(answers, (QStringList{QStringLiteral(u"是"), QStringLiteral(u"否")}));

    // An open dialog's accept button reads 打开 and a save dialog's reads 保存; both pair it with 取消.
    for (const auto& [save, accept] : {std::pair{false, u"打开"}, std::pair{true, u"保存"}}) {
        QStringList buttons;
        WhenOpen<QFileDialog>([&](QFileDialog& dialog) {
            auto* box = dialog.findChild<QDialogButtonBox*>();
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* button : box->buttons())
                buttons << Plain(button->text());
            dialog.reject();
        });
        FileDialogRequest request;
        request.save = save;
        dialogs.ChooseFile(request);
        EXPECT_EQ(buttons, (QStringList{QString::fromUtf16(accept), QStringLiteral(u"取消")}));
    }
}

TEST_F(QtDialogsTest, ANameTheProgramCannotHoldIsRefused) {
    QTemporaryDir dir;
    QtDialogs dialogs;
    FileDialogRequest request;
    request.save = true;
    QString warning;
    WhenOpen<QFileDialog>([&](QFileDialog& dialog) {
        dialog.selectFile(dir.filePath(QStringLiteral(u"한국어.txt"))); // no code page 936 for Hangul
        // Armed inside the first callback, this timer fires inside the warning box's loop, which
        // opens during accept.
        WhenOpen<QMessageBox>([&](QMessageBox& box) {
            warning = box.text();
            box.button(QMessageBox::Ok)->click();
        });
        static_cast<QDialog&>(dialog).accept(); // as the dialog's own button does
    });
    // The refused name gives no path, and the warning names the file.
    EXPECT_EQ(dialogs.ChooseFile(request), std::nullopt);
    EXPECT_TRUE(warning.contains(QStringLiteral(u"한국어.txt"))) << warning.toStdString();
}

} // namespace
} // namespace lilan
