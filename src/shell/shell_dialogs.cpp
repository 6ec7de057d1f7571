/*
 * Qt versions of the program's message box, yes/no question, file choosers and row editor, each
 * run modally with exec() over the stored parent. Texts come in and go out in code page 936
 * through ToQString and FromQString. ChooseFile and ChooseFiles share RunFileDialog. It turns the
 * program's "name|patterns|..." filter string into Qt name filters and refuses any chosen path
 * that code page 936 cannot hold.
 */
#include "shell/shell_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "shell/program_font.h"
#include "shell/qt_text.h"
#include "text/code_page.h"

namespace lilan {
namespace {

// An empty title falls back to one fixed default title, built once on first use.
QString TitleOrDefault(std::string_view title) {
    static const std::string defaultTitle = Cp936("信息：");
    return ToQString(title.empty() ? std::string_view(defaultTitle) : title);
}

// MessageIcon::None, and any value the switch does not list, map to NoIcon.
QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

// Pairs the '|'-separated parts as name then patterns; a trailing name with no patterns is
// dropped. For example, "txt|*.txt;*.ini" splits into "txt" and "*.txt;*.ini" and gives the filter
// "txt (*.txt *.ini)", because Qt separates patterns by spaces.
QStringList NameFiltersFromPairs(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

void QtDialogs::ShowMessage(std::string_view text, std::string_view title, MessageIcon icon) {
    QMessageBox box(ToQtIcon(icon), TitleOrDefault(title), ToQString(text), QMessageBox::Ok, parent_);
    box.exec();
}

bool QtDialogs::AskYesNo(std::string_view text, std::string_view title) {
    QMessageBox box(QMessageBox::NoIcon, TitleOrDefault(title), ToQString(text), QMessageBox::Yes | QMessageBox::No,
                    parent_);
    // Yes is the default button, so Enter answers yes.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

// A cancelled dialog and a refused file name both give nothing here.
std::optional<std::string> QtDialogs::ChooseFile(const FileDialogRequest& request) {
    std::vector<std::string> chosen = RunFileDialog(request, false);
    if (chosen.empty())
        return std::nullopt;
    return std::move(chosen.front());
}

std::vector<std::string> QtDialogs::ChooseFiles(const FileDialogRequest& request) {
    return RunFileDialog(request, true);
}

std::optional<RowTexts> QtDialogs::EditRow(std::string_view title, const RowTexts& start) {
    static const std::string keywordsCaption = Cp936("关键词（多个以空格隔开）："), addressCaption = Cp936("网址："),
                             ok = Cp936("确定"), cancel = Cp936("取消");
    // The line edits, buttons and layout become children of this stack dialog through the form
    // layout. They are destroyed with it, so their texts are read before the function returns.
    QDialog dialog(parent_);
    dialog.setWindowTitle(ToQString(title));
    dialog.setFont(ProgramFont());
    auto* keywords = new QLineEdit(ToQString(start.keywords));
    auto* address = new QLineEdit(ToQString(start.address));
    keywords->setMinimumWidth(360);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(ToQString(ok));
    buttons->button(QDialogButtonBox::Cancel)->setText(ToQString(cancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(ToQString(keywordsCaption), keywords);
    form->addRow(ToQString(addressCaption), address);
    form->addRow(buttons);
    // Only OK gives texts; Cancel, Esc and the close box give nothing.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return RowTexts{FromQString(keywords->text()), FromQString(address->text())};
}

std::vector<std::string> QtDialogs::RunFileDialog(const FileDialogRequest& request, bool many) {
    QFileDialog dialog(parent_, ToQString(request.title));
    // Saving allows any name; opening needs existing files, one or, when many is set, several.
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile
                                    : (many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    dialog.setNameFilters(NameFiltersFromPairs(ToQString(request.filter)));
    // The suffix and proposed name are set only when given, so empty fields keep Qt's own
    // behaviour.
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(ToQString(request.defaultExtension));
    if (!request.proposedPath.empty())
        dialog.selectFile(ToQString(request.proposedPath));
    if (dialog.exec() != QDialog::Accepted)
        return {};

    // One path that does not fit drops the whole selection, after a warning that shows that path.
    std::vector<std::string> paths;
    for (const QString& path : dialog.selectedFiles()) {
        // The program names files in code page 936; a name it cannot hold
        // would silently become another file.
        if (!FitsCodePage936(path)) {
            static const std::string message =
                Cp936("文件名中有无法用简体中文编码（GBK）表示的字符，请换一个文件名或文件夹：\r\n");
            QMessageBox box(QMessageBox::Warning, TitleOrDefault({}), ToQString(message) + path, QMessageBox::Ok,
                            parent_);
            box.exec(); // the name as it is: in program text it would read "???"
            return {};
        }
        paths.push_back(FromQString(path));
    }
    return paths;
}

} // namespace lilan
