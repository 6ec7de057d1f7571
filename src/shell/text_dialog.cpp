/*
 * A modal text window in two modes: an input box with editing buttons, OK and Cancel, or a
 * read-only information view with one close button. The constructor builds the hint line, the text
 * box and the button bar at designed positions and applies the options; SizeToOptions then sets
 * the size. Every resize lays the widgets out again from the margin and the hint height from
 * HintHeight. Program text is code page 936 with "\r\n" breaks while the box holds "\n", so text
 * crosses between them through ToBoxText and FromBoxText. ShowTextDialog runs one dialog at a
 * time, recorded in a file-level pointer that TextDialogIsOpen reads.
 */
#include "shell/text_dialog.h"

#include <QClipboard>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "shell/program_font.h"
#include "shell/qt_text.h"
#include "shell/shell_dialogs.h"
#include "text/code_page.h"
#include "text/text_basics.h"
#include "window/event_pump.h"

namespace lilan {
namespace {

// HintHeight counts one character per kHintCharWidth pixels and one line per kHintLineHeight
// pixels.
constexpr int kHintCharWidth = 6;
constexpr int kHintLineHeight = 12;
constexpr int kButtonBarHeight = 34;
constexpr int kButtonHeight = 24;
constexpr int kDefaultMargin = 5;
constexpr int kDesignedWidth = 495;
constexpr int kDesignedHeight = 358;
constexpr int kTaskbarHeight = 30; // centred on the screen above the taskbar

// Set only while ShowTextDialog's exec() runs; while it is non-null, a second dialog is refused.
TextDialog* openDialog = nullptr;

const std::string& DialogTitle() {
    static const std::string title = Cp936("栎澜：");
    return title;
}

// The text box holds "\n" line breaks; program text has "\r\n".
QString ToBoxText(std::string_view text) {
    QString box = ToQString(text);
    box.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return box;
}

// Reverses ToBoxText: each "\n" becomes "\r\n" before the conversion back to code page 936.
std::string FromBoxText(QString box) {
    box.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return FromQString(box);
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, QRect geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // Not auto-default, so no button becomes the dialog's Enter button just by taking focus.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Lines are measured in bytes, so a two-byte character counts as two. Example: client width 495
// and margin 5 give (495 - 10) / 6 = 80 characters a line. A 170-byte line then takes (170 + 79) /
// 80 = 3 lines and an empty line takes 1, for 4 × 12 = 48 pixels.
int HintHeight(std::string_view hint, int clientWidth, int margin) {
    int charsPerLine = (clientWidth - 2 * margin) / kHintCharWidth;
    if (charsPerLine < 1)
        charsPerLine = 1; // a window narrower than one character still shows each line
    int lines = 0;
    for (const std::string& line : SplitText(hint, "\r\n")) {
        const int bytes = static_cast<int>(line.size());
        lines += bytes == 0 ? 1 : (bytes + charsPerLine - 1) / charsPerLine;
    }
    return lines * kHintLineHeight;
}

TextDialog::TextDialog(std::string_view text, const TextDialogOptions& options, bool inputMode, ShellDialogs& dialogs,
                       QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), inputMode_(inputMode), startingText_(text) {
    static const std::string inputHint = Cp936("请输入数据："), infoHint = Cp936("以下为信息详情：");
    static const std::string inputTitle = Cp936("输入："), infoTitle = Cp936("信息：");
    // Without options.hint, hint_ stays empty; a hint that is given but empty picks the standard
    // hint for the mode.
    if (options.hint)
        hint_ = options.hint->empty() ? (inputMode ? inputHint : infoHint) : *options.hint;
    const std::string& title = !options.title.empty() ? options.title : (inputMode ? inputTitle : infoTitle);

    setFont(ProgramFont());
    resize(kDesignedWidth, kDesignedHeight);
    BuildHintBox();
    // BuildButtons connects the clear button to textBox_, so the text box must exist before it.
    textBox_ = new QPlainTextEdit(this);
    textBox_->setObjectName(QStringLiteral(u"编辑框正文"));
    textBox_->setGeometry(5, 56, 411, 168);
    BuildButtons();

    // Created: the file buttons asked for, the texts, the mode.
    contentsButton_->setVisible(options.fileButtons == kFileButtonsContents || options.fileButtons == kFileButtonsBoth);
    namesButton_->setVisible(options.fileButtons == kFileButtonsNames || options.fileButtons == kFileButtonsBoth);
    hintBox_->setPlainText(ToQString(hint_));
    setWindowTitle(ToQString(title));
    textBox_->setPlainText(ToBoxText(startingText_));
    // An ordinary input style is still overridden to read-only by UseReadOnlyMode in information
    // mode.
    textBox_->setReadOnly(options.inputStyle == kInputStyleReadOnly);
    if (!inputMode_)
        UseReadOnlyMode();
    // Scroll bars mean no wrapping, with both bars always shown.
    if (options.scrollBars) {
        textBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
        textBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        textBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    // SizeToOptions below reads margin_, so margin_ is set first.
    margin_ = options.margin > 0 ? options.margin : kDefaultMargin;
    SizeToOptions(options);
    textBox_->setFocus(Qt::OtherFocusReason);
}

// A borderless line on the window's own background; bold over information.
void TextDialog::BuildHintBox() {
    hintBox_ = new QPlainTextEdit(QStringLiteral("*"), this);
    hintBox_->setObjectName(QStringLiteral(u"编辑框提示"));
    hintBox_->setGeometry(13, 8, 395, 33);
    hintBox_->setReadOnly(true);
    hintBox_->setFrameShape(QFrame::NoFrame);
    hintBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hintBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hintBox_->setFocusPolicy(Qt::NoFocus);
    QFont hintFont = ProgramFont(kHintLineHeight);
    hintFont.setBold(!inputMode_);
    hintBox_->setFont(hintFont);
    // No document margin, and the window colour as the base, make the box read as plain text on
    // the dialog.
    hintBox_->document()->setDocumentMargin(0);
    QPalette hintPalette = hintBox_->palette();
    hintPalette.setColor(QPalette::Base, hintPalette.color(QPalette::Window));
    hintBox_->setPalette(hintPalette);
}

// The editing bar with its five buttons, then "确定" and "取消".
void TextDialog::BuildButtons() {
    buttonBar_ = new QFrame(this);
    buttonBar_->setObjectName(QStringLiteral(u"外形框"));
    buttonBar_->setGeometry(8, 320, 336, kButtonBarHeight);
    QPushButton* restore = MakeButton(buttonBar_, QStringLiteral(u"按钮恢复"), QStringLiteral(u"恢复"), {0, 5, 51, 24});
    QPushButton* clear = MakeButton(buttonBar_, QStringLiteral(u"按钮清空"), QStringLiteral(u"清空"), {54, 5, 51, 24});
    QPushButton* paste = MakeButton(buttonBar_, QStringLiteral(u"按钮粘贴"), QStringLiteral(u"粘贴"), {107, 5, 85, 24});
    contentsButton_ = MakeButton(buttonBar_, QStringLiteral(u"按钮文件"), QStringLiteral(u"内容"), {208, 5, 51, 24});
    namesButton_ = MakeButton(buttonBar_, QStringLiteral(u"按钮文件名"), QStringLiteral(u"文件名"), {259, 5, 69, 24});
    okButton_ = MakeButton(this, QStringLiteral(u"按钮确定"), QStringLiteral(u"确定"), {351, 328, 64, 24});
    cancelButton_ = MakeButton(this, QStringLiteral(u"按钮取消"), QStringLiteral(u"取消"), {414, 328, 64, 24});

    connect(restore, &QPushButton::clicked, this, &TextDialog::Restore);
    // Clear goes straight to the text box's own slot, with no question asked.
    connect(clear, &QPushButton::clicked, textBox_, &QPlainTextEdit::clear);
    // Paste replaces the whole text with the clipboard rather than inserting at the cursor.
    connect(paste, &QPushButton::clicked, this,
            [this] { textBox_->setPlainText(QGuiApplication::clipboard()->text()); });
    connect(contentsButton_, &QPushButton::clicked, this, [this] { AppendFromFiles(true); });
    connect(namesButton_, &QPushButton::clicked, this, [this] { AppendFromFiles(false); });
    connect(okButton_, &QPushButton::clicked, this, &TextDialog::Confirm);
    // "取消" never asks: only the close box and Esc go through reject().
    connect(cancelButton_, &QPushButton::clicked, this, [this] { QDialog::reject(); });
}

// Information: nothing to accept and nothing to edit, one default button.
void TextDialog::UseReadOnlyMode() {
    okButton_->hide();
    buttonBar_->hide();
    QPalette palette = textBox_->palette();
    // The text box takes the button colour, so the read-only view looks unlike an input box.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    textBox_->setPalette(palette);
    // Read-only whatever options.inputStyle asked for.
    textBox_->setReadOnly(true);
    // The "&G" gives the button the Alt+G mnemonic.
    cancelButton_->setText(QStringLiteral(u"关闭(&G)"));
    cancelButton_->setDefault(true);
}

// Each size that is zero or less keeps the designed size. Example: width 400 with margin 5 gives a
// client width of 410. Height 200, a hint height H and a 24-pixel OK button give H + 10 + 200 + 15
// + 24.
void TextDialog::SizeToOptions(const TextDialogOptions& options) {
    QSize client = size();
    if (options.width > 0)
        client.setWidth(options.width + 2 * margin_);
    if (options.height > 0)
        client.setHeight(HintHeight(hint_, client.width(), margin_) + 2 * margin_ + options.height + 3 * margin_ +
                         okButton_->height());
    resize(client);
    // Centred on the primary screen's full size, lifted by kTaskbarHeight; with no screen the
    // position is left unchanged. On 1920×1080 a 495×358 window goes to x = 960 - 247 = 713 and y
    // = 1050 / 2 - 179 = 346.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize area = screen->size();
        move(area.width() / 2 - width() / 2, (area.height() - kTaskbarHeight) / 2 - height() / 2);
    }
    // Maximising is applied after the size and position are set.
    if (options.maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// The hint box runs across the top, and the text box fills down to the bar, which sits at the
// bottom left. Cancel sits at the right edge, centred on the bar's height, with OK just left of
// it; the hidden bar and OK button are still moved. Example: 495×358, margin 5 and hint height 12
// give a text top of 22 and a text height of 358 - 22 - 34 = 302. The bar top is then 324, the
// buttons sit at y 329, Cancel at x 426 and OK at x 362.
void TextDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int w = width(), h = height(), m = margin_;
    const int hintHeight = HintHeight(hint_, w, m);
    hintBox_->setGeometry(m, m, w - 2 * m, hintHeight);
    const int textTop = m + hintHeight + m;
    textBox_->setGeometry(m, textTop, w - 2 * m, h - textTop - buttonBar_->height());
    const int barTop = textBox_->y() + textBox_->height();
    buttonBar_->move(m, barTop);
    const int buttonTop = barTop + buttonBar_->height() / 2 - cancelButton_->height() / 2;
    cancelButton_->move(w - m - cancelButton_->width(), buttonTop);
    okButton_->move(cancelButton_->x() - okButton_->width(), buttonTop);
}

std::string TextDialog::Text() const {
    return FromBoxText(textBox_->toPlainText());
}

// The box is compared with the starting text in box form, so line-break conversion alone never
// counts as a change. A "no" keeps the dialog open.
void TextDialog::reject() {
    static const std::string question = Cp936("内容已被改动，是否要放弃？");
    if (inputMode_ && textBox_->toPlainText() != ToBoxText(startingText_) &&
        !dialogs_.AskYesNo(question, DialogTitle()))
        return;
    QDialog::reject();
}

// With an empty starting text, a message is shown instead of emptying the box.
void TextDialog::Restore() {
    static const std::string empty = Cp936("启动值为空！");
    if (startingText_.empty())
        dialogs_.ShowMessage(empty, DialogTitle(), MessageIcon::Information);
    else
        textBox_->setPlainText(ToBoxText(startingText_));
}

// Inserting at the end through a cursor, rather than appending a paragraph, adds no line break of
// its own. Setting the cursor back leaves the caret after the new text.
void TextDialog::AppendText(std::string_view text) {
    QTextCursor cursor = textBox_->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ToBoxText(text));
    textBox_->setTextCursor(cursor);
}

// Each chosen file adds its contents or its path, followed by "\r\n". A cancelled chooser returns
// no paths and adds nothing. LetEventsRun is called after each file, before the next is read.
void TextDialog::AppendFromFiles(bool contents) {
    static const std::string head = Cp936("选择多个文件，将导入其");
    static const std::string whatContents = Cp936("文件内容"), whatPaths = Cp936("文件路径");
    static const std::string filter = Cp936("文本文本|*.txt;*.text;*.ini;*.htn;*.html|全部文件|*.*");
    FileDialogRequest request;
    request.title = head + (contents ? whatContents : whatPaths);
    request.filter = filter;
    for (const std::string& path : dialogs_.ChooseFiles(request)) {
        if (contents) {
            QFile file(ToQString(path));
            // A file that cannot be read adds an empty line.
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            // The file's bytes go through UpToZero and are then taken as program text, so they
            // pass through the same code page 936 conversion as any other text.
            AppendText(std::string(UpToZero(std::string_view(bytes.constData(), bytes.size()))) + "\r\n");
        } else {
            AppendText(path + "\r\n");
        }
        LetEventsRun();
    }
}

void TextDialog::Confirm() {
    // Only this path sets confirmed_; rejecting leaves it false and result_ empty.
    result_ = Text();
    confirmed_ = true;
    accept();
}

// A non-null result selects input mode. The caller's string is written only on confirmation, so a
// cancelled dialog leaves it as it was.
bool ShowTextDialog(std::string_view text, const TextDialogOptions& options, QWidget* parent, std::string* result,
                    ShellDialogs& dialogs) {
    if (openDialog != nullptr)
        return false;
    TextDialog dialog(text, options, result != nullptr, dialogs, parent);
    // The pointer is cleared right after exec() returns, before the dialog on the stack is
    // destroyed.
    openDialog = &dialog;
    dialog.exec();
    openDialog = nullptr;
    if (dialog.Confirmed() && result != nullptr)
        *result = dialog.Result();
    return dialog.Confirmed();
}

bool TextDialogIsOpen() {
    return openDialog != nullptr;
}

} // namespace lilan
