/*
 * Builds the main window: a top band of picture buttons and links, the results list with its
 * change column, and a panel of controls made from the layout table. Small adapters expose the
 * panel to the query and list code through interfaces: PanelOptions for the options, StartCaption
 * for the start button and ProxyTip for the proxy box. NamedCheckBox exposes the check boxes to
 * the settings store. The start button's caption doubles as the run state, and the list is kept in
 * the history store after each change. The change column is then refreshed by a background read
 * whose answer is posted back. The building steps run in order because each later step finds
 * controls made by earlier ones.
 */
#include "shell/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

#include "history/history_recorder.h"
#include "history/history_store.h"
#include "history/resume_plan.h"
#include "lists/list_commands.h"
#include "settings/settings_store.h"
#include "shell/change_column.h"
#include "shell/help_text.h"
#include "shell/history_window.h"
#include "shell/link_label.h"
#include "shell/program_font.h"
#include "shell/qt_event_pump.h"
#include "shell/qt_text.h"
#include "shell/results_model.h"
#include "shell/results_view.h"
#include "shell/row_menu.h"
#include "shell/shell_dialogs.h"
#include "shell/text_dialog.h"
#include "shell/tray_icon.h"
#include "shell/trend_window.h"
#include "shell/url_opener.h"
#include "shell/window_layout.h"
#include "text/code_page.h"
#include "text/text_basics.h"

namespace lilan {
namespace {

// The fifth picture button of the top band, after the designed four.
constexpr QRect kHistoryPicture(336, 0, 64, 64);
// The caption sits directly under the picture: the same x and width, starting where the 64-pixel
// picture ends.
constexpr QRect kHistoryLink(336, 64, 64, 24);

// As an imported address: "http://" unless it already starts with "http".
std::string WithScheme(const std::string& address) {
    if (address.empty() || ToLowerAscii(std::string_view(address).substr(0, 4)) == "http")
        return address;
    return "http://" + address;
}

template <typename Widget> Widget* Place(Widget* widget, const ControlPlace& place) {
    // The object name is how findChild and the settings store find the control later.
    widget->setObjectName(QString::fromUtf16(place.name));
    widget->setGeometry(place.geometry);
    return widget;
}

template <typename Widget> Widget* Place(Widget* widget, const char16_t* name) {
    // Looks the name up in the layout table and places the widget by that entry.
    return Place(widget, PlaceOf(name));
}

// The icon is scaled to the button's own size, which the layout entry gives.
QToolButton* PictureButton(QWidget* parent, const char16_t* name, const QString& image) {
    auto* button = Place(new QToolButton(parent), name);
    button->setIcon(QIcon(image));
    button->setIconSize(button->size());
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Background through the palette: a style sheet would stop the font from
// reaching the children.
void Paint(QWidget& widget, const QBrush& brush) {
    QPalette colours = widget.palette();
    colours.setBrush(QPalette::Window, brush);
    widget.setPalette(colours);
    widget.setAutoFillBackground(true);
}

// Drops whatever is not a digit from what the user types, pastes or commits
// through an input method. Only user edits are filtered: a stored text set by
// the program is shown as it stands, even when it is not a number.
void KeepDigitsAsTyped(QLineEdit& box) {
    // textEdited fires only for user edits, not for setText, so the setText below does not call
    // this handler again. The cursor moves back by one for each non-digit dropped before it: with
    // "1a2" and the cursor at 3, the box becomes "12" with the cursor at 2.
    QObject::connect(&box, &QLineEdit::textEdited, &box, [&box](const QString& text) {
        QString digits;
        int cursor = box.cursorPosition();
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] >= u'0' && text[i] <= u'9')
                digits += text[i];
            else if (i < box.cursorPosition())
                --cursor;
        }
        // When every character is a digit there is nothing to drop, and the text and cursor are
        // left untouched.
        if (digits.size() == text.size())
            return;
        box.setText(digits);
        box.setCursorPosition(cursor);
    });
}

} // namespace

// The panel's values, read from the controls at each call.
class MainWindow::PanelOptions final : public QueryOptions {
public:
    // Holds the window by reference; the window owns this object through options_.
    explicit PanelOptions(const MainWindow& w) : w_(w) {}
    bool InclusionOnly() const override { return w_.inclusionOnly_->isChecked(); }
    bool Descriptive() const override { return w_.descriptive_->isChecked(); }
    std::string PageLimitText() const override { return FromQString(w_.pages_->text()); }
    std::string IntervalText() const override { return FromQString(w_.interval_->text()); }
    bool UseProxy() const override { return w_.proxy_->isChecked(); }
    std::string ProxyText() const override { return FromQString(w_.proxyAddress_->text()); }
    bool RankedOnly() const override { return w_.rankedOnly_->isChecked(); }
    bool AlwaysAddress() const override { return w_.alwaysAddress_->isChecked(); }
    bool NewWindow() const override { return w_.newWindow_->isChecked(); }
    bool UnrankedOnly() const override { return w_.unrankedOnly_->isChecked(); }

private:
    const MainWindow& w_;
};

// The run code reads and sets the start button's caption through this; the window compares that
// caption with its idle text to tell whether a run is going.
class MainWindow::StartCaption final : public Caption {
public:
    explicit StartCaption(QPushButton& button) : button_(button) {}
    std::string Text() const override { return FromQString(button_.text()); }
    void SetText(std::string_view text) override { button_.setText(ToQString(text)); }

private:
    QPushButton& button_;
};

// The proxies' state, on the proxy box's tooltip.
class MainWindow::ProxyTip final : public Caption {
public:
    // The proxy state goes into a tooltip, so it takes up no space on the panel.
    explicit ProxyTip(QLineEdit& box) : box_(box) {}
    std::string Text() const override { return FromQString(box_.toolTip()); }
    void SetText(std::string_view text) override { box_.setToolTip(ToQString(text)); }

private:
    QLineEdit& box_;
};

// A check box as the settings store knows it: by its control name.
class MainWindow::NamedCheckBox final : public CheckBox {
public:
    // The name is the object name Place gave the box from its layout entry.
    explicit NamedCheckBox(QCheckBox& box) : box_(box) {}
    std::string Name() const override { return FromQString(box_.objectName()); }
    bool IsChecked() const override { return box_.isChecked(); }
    void SetChecked(bool checked) override { box_.setChecked(checked); }

private:
    QCheckBox& box_;
};

MainWindow::MainWindow(MainWindowSetup setup, QWidget* parent) : QWidget(parent), setup_(std::move(setup)) {
    static const std::string caption =
        Cp936("栎澜排名通 v1.6.6.0 - 排名 -1 表示超出范围，0 表示未收录，1 及以上表示收录");
    // Must come first: every later step may show boxes through Boxes(), and ConnectQueries hands
    // the dialogs to the query window.
    UseDefaultServices();

    setWindowTitle(ToQString(caption));
    setWindowIcon(QIcon(QStringLiteral(":/lilan/app.svg")));
    setFont(ProgramFont());
    // The designed outer 869 x 571 less a classic window frame.
    move(50, 50);
    resize(863, 536);

    BuildTopBand();
    Place(new QFrame(this), u"标签12")->setFrameShape(QFrame::HLine);
    BuildList();
    BuildRowMenu();
    BuildPanel();
    ConnectQueries();
    ConnectListCommands();

    // The loop indexes this array by the size of savedBoxes_, so the two must agree. Their order
    // is the order in which the boxes are read and written.
    QCheckBox* const saved[] = {inclusionOnly_, unrankedOnly_, newWindow_, alwaysAddress_, descriptive_, proxy_};
    for (std::size_t i = 0; i < savedBoxes_.size(); ++i)
        savedBoxes_[i] = std::make_unique<NamedCheckBox>(*saved[i]);

    // Created: the tray icon, once for the window's life.
    tray_ = new TrayIcon(*this, setup_.productName, [this](TrayClick click) { OnTrayNotify(click); });

    // Last, because it needs the model and the view made above.
    RestoreKeptList();
}

// Real message boxes, file dialogs and browser where the setup brings none.
void MainWindow::UseDefaultServices() {
    // Services the setup brings are used as given; otherwise the window makes its own and keeps
    // ownership of them.
    if (setup_.dialogs == nullptr) {
        ownDialogs_ = std::make_unique<QtDialogs>(this);
        setup_.dialogs = ownDialogs_.get();
    }
    if (setup_.urlOpener == nullptr) {
        ownUrlOpener_ = std::make_unique<DesktopUrlOpener>();
        setup_.urlOpener = ownUrlOpener_.get();
    }
    // The store reports through the window's boxes; the destructor takes them back.
    if (setup_.settings != nullptr)
        setup_.settings->SetDialogs(setup_.dialogs);
}

void MainWindow::BuildList() {
    model_ = new ResultsModel(this);
    model_->SetRowIcon(QIcon(QStringLiteral(":/lilan/row.svg")));
    // Started before the view exists: the read runs on another thread and its answer arrives
    // later, through the event loop.
    RefreshChanges(); // read while the rest of the window and the kept list are made
    view_ = Place(new ResultsView(this), u"列表框");
    view_->setModel(model_);
    // The change column stands before the result so that all four fit the
    // designed width; the result, the longest text, takes what is left.
    view_->header()->moveSection(kChangeColumn, kResultColumn);
    view_->header()->resizeSection(kKeywordColumn, 220);
    view_->header()->resizeSection(kAddressColumn, 220);
    view_->header()->resizeSection(kChangeColumn, 150);
    view_->header()->resizeSection(kResultColumn, 230);
    connect(view_, &ResultsView::doubleClickedAnywhere, this, &MainWindow::OnListDoubleClicked);
    connect(view_, &ResultsView::deletePressed, this, &MainWindow::DeleteRowsCommand);
    connect(view_, &QWidget::customContextMenuRequested, this, &MainWindow::OnContextMenu);
}

void MainWindow::BuildRowMenu() {
    rowMenu_ = new RowMenu(this);
    rowMenu_->Add(QStringLiteral(u"排名走势…"), [this](int row) { ShowTrend(row); });
    rowMenu_->Add(
        QStringLiteral(u"添加行…"), [this](int) { AddRowCommand(); }, RowMenu::Needs::Nothing);
    rowMenu_->Add(QStringLiteral(u"编辑行…"), [this](int row) { EditRowCommand(row); });
    rowMenu_->Add(QStringLiteral(u"删除行"), [this](int) { DeleteRowsCommand(); });
    rowMenu_->Add(QStringLiteral(u"在浏览器中搜索"), [this](int row) { SearchInBrowser(row); });
    resumeAction_ = rowMenu_->Add(
        QStringLiteral(u"继续上次查询"), [this](int) { ResumeCommand(); }, RowMenu::Needs::Nothing);
    resumeAction_->setVisible(false); // until a right click finds something to resume
}

// The query run's view of the window, and the start button that runs it.
void MainWindow::ConnectQueries() {
    // The query window holds references to the list, options, caption and dialogs, all owned by
    // this window, so each must be made before it.
    list_ = std::make_unique<QtResultsList>(*model_, *view_);
    options_ = std::make_unique<PanelOptions>(*this);
    startCaption_ = std::make_unique<StartCaption>(*startButton_);
    queryWindow_ = std::make_unique<QueryWindow>(QueryWindow{*list_, *options_, *startCaption_, *setup_.dialogs});
    // Without a history store there is no recorder, and runs go unrecorded.
    if (setup_.history != nullptr) {
        recorder_ = std::make_unique<HistoryRecorder>(*setup_.history, [this](const std::string& problem) {
            static const std::string warning = Cp936("历史记录无法写入，本次查询不再记录：");
            Boxes().ShowMessage(warning + problem, {}, MessageIcon::Warning);
        });
        queryWindow_->recorder = recorder_.get();
    }
    proxyTip_ = std::make_unique<ProxyTip>(*proxyAddress_);
    queryWindow_->poolState = proxyTip_.get();
    // With no runQuery in the setup, the button does nothing.
    connect(startButton_, &QPushButton::clicked, this, [this] {
        static const std::string idle = Cp936("开始查询");
        if (!setup_.runQuery)
            return;
        setup_.runQuery(*queryWindow_);
        // A click that only asked the run to stop returns with the run still going.
        if (startCaption_->Text() == idle) {
            // The list and the change column are refreshed only when the run has ended.
            KeepList();
            RefreshChanges();
        }
    });
}

void MainWindow::ConnectListCommands() {
    lists_ = std::make_unique<ListCommands>(*list_, *options_, *setup_.dialogs);
    const std::pair<const char16_t*, void (ListCommands::*)()> commands[] = {
        {u"按钮导入列表", &ListCommands::ImportList},
        {u"按钮导出列表", &ListCommands::ExportList},
        {u"按钮清空列表", &ListCommands::ClearList},
        {u"按钮生成导航", &ListCommands::MakeNavigationPage},
    };
    // Each button is found in the panel by its layout name.
    for (const auto& [name, command] : commands)
        connect(panel_->findChild<QPushButton*>(QString::fromUtf16(name)), &QPushButton::clicked, this,
                [this, command = command] {
                    (lists_.get()->*command)();
                    // Exporting and making the navigation page are not followed by keeping the
                    // list; every other command here is.
                    if (command != &ListCommands::ExportList && command != &ListCommands::MakeNavigationPage)
                        KeepList();
                });
}

// Offered only at rest, when the last run left rows undone; plan tells which.
bool MainWindow::PlanResumeAtRest(ResumePlan& plan) const {
    // Resuming needs a history store, a way to run and an idle start button. A lastRun of 0 or no
    // undone rows means there is nothing to resume.
    static const std::string idle = Cp936("开始查询");
    if (setup_.history == nullptr || !setup_.runQuery || startCaption_->Text() != idle)
        return false;
    std::string problem;
    return PlanResume(*setup_.history, *list_, plan, problem) && plan.lastRun != 0 && plan.undone > 0;
}

// Checks only the rows the last run did not finish or that failed.
void MainWindow::ResumeCommand() {
    ResumePlan plan;
    if (!PlanResumeAtRest(plan))
        return;
    // Applying the plan sets the query window's row filter and the recorder before the run starts.
    ApplyResumePlan(std::move(plan), recorder_.get(), *queryWindow_);
    setup_.runQuery(*queryWindow_);
    KeepList();
    RefreshChanges();
    queryWindow_->rowWanted = nullptr; // the start button checks every row
    if (recorder_)
        recorder_->Resumes(0);
}

MainWindow::~MainWindow() {
    // The background read captures this window, so it must finish before the members go.
    changeReader_.waitForDone(); // its answer is posted to this window
    if (setup_.settings != nullptr)
        setup_.settings->SetDialogs(nullptr); // the store outlives the window's boxes
}

void MainWindow::BuildTopBand() {
    band_ = Place(new QLabel(this), u"图片框底图");
    // A vertical shade over the band's full height, light at the top.
    QLinearGradient shade(0, 0, 0, band_->height());
    shade.setColorAt(0, QColor(0xea, 0xf2, 0xfb));
    shade.setColorAt(1, QColor(0xc9, 0xdc, 0xf2));
    Paint(*band_, QBrush(shade));

    auto* logo = PictureButton(band_, u"图片标志", QStringLiteral(":/lilan/logo.svg"));
    connect(logo, &QToolButton::clicked, this, [this] { OpenAddress(setup_.deployment.homeAddress); });

    struct Link {
        const char16_t* picture;
        const char16_t* link;
        const char* image;
        std::function<void()> action;
    };
    const Link links[] = {
        {u"图片疑点说明", u"链接疑点说明", ":/lilan/help.svg", [this] { ShowHelp(); }},
        {u"图片保存配置", u"链接保存配置", ":/lilan/save.svg", [this] { SaveSettingsCommand(); }},
        {u"图片软件主页", u"链接软件主页", ":/lilan/home.svg",
         [this] { OpenAddress(setup_.deployment.productAddress); }},
        {u"图片联系方式", u"链接联系方式", ":/lilan/contact.svg",
         [this] { OpenAddress(setup_.deployment.contactAddress); }},
    };
    for (const Link& link : links) {
        auto* picture = PictureButton(band_, link.picture, QString::fromLatin1(link.image));
        const ControlPlace& place = PlaceOf(link.link);
        // Only the contact link can take its caption from the deployment values, and only when
        // that text is not empty; every other link keeps the layout's caption.
        const bool configured =
            std::u16string_view(link.link) == u"链接联系方式" && !setup_.deployment.contactText.empty();
        const QString caption =
            configured ? ToQString(setup_.deployment.contactText) : QString::fromUtf16(place.caption);
        auto* label = Place(new LinkLabel(caption, band_), place);
        connect(picture, &QToolButton::clicked, this, link.action);
        connect(label, &LinkLabel::pressed, this, link.action);
    }
    static const std::string historyCaption = Cp936("历史记录");
    // Placed by the constants above rather than by a layout entry, with the same settings
    // PictureButton gives.
    auto* history = new QToolButton(band_);
    history->setObjectName(QStringLiteral(u"图片历史记录"));
    history->setGeometry(kHistoryPicture);
    history->setIcon(QIcon(QStringLiteral(":/lilan/history.svg")));
    history->setIconSize(history->size());
    history->setAutoRaise(true);
    history->setCursor(Qt::PointingHandCursor);
    auto* historyLink = new LinkLabel(ToQString(historyCaption), band_);
    historyLink->setObjectName(QStringLiteral(u"链接历史记录"));
    historyLink->setGeometry(kHistoryLink);
    connect(history, &QToolButton::clicked, this, &MainWindow::ShowHistory);
    connect(historyLink, &LinkLabel::pressed, this, &MainWindow::ShowHistory);
}

void MainWindow::BuildPanel() {
    panel_ = Place(new QFrame(this), u"图片框面板");
    Paint(*panel_, QBrush(QColor(0xee, 0xf3, 0xf8)));

    // Makes every panel-area control in the layout; other kinds of entry make nothing.
    for (const ControlPlace& place : WindowLayout()) {
        if (place.area != ControlArea::Panel)
            continue;
        const QString text = QString::fromUtf16(place.caption);
        switch (place.kind) {
        case ControlKind::Button:
            Place(new QPushButton(text, panel_), place);
            break;
        case ControlKind::CheckBox:
            Place(new QCheckBox(text, panel_), place)->setChecked(place.checked);
            break;
        case ControlKind::Edit:
            Place(new QLineEdit(text, panel_), place);
            break;
        case ControlKind::Label:
            Place(new QLabel(text, panel_), place);
            break;
        default:
            break;
        }
    }
    // Each name must match a layout entry, since findChild looks the control up by the object name
    // Place gave it.
    const auto child = [this]<typename T>(T*& into, const char16_t* name) {
        into = panel_->findChild<T*>(QString::fromUtf16(name));
    };
    child(startButton_, u"按钮开始查询");
    child(rankedOnly_, u"选择框有排名");
    child(proxy_, u"选择框代理");
    child(proxyAddress_, u"编辑框ip");
    child(pages_, u"编辑框查询最多页数");
    child(interval_, u"编辑框百度访问间隔");
    child(inclusionOnly_, u"选择框只查询是否收录");
    child(descriptive_, u"选择框显示文字");
    child(unrankedOnly_, u"选择框只未收录");
    child(newWindow_, u"选择框锚文本新页面打开");
    child(alwaysAddress_, u"选择框使用网址");

    // Letters would make a run search nothing (pages) or not pause (interval).
    KeepDigitsAsTyped(*pages_);
    KeepDigitsAsTyped(*interval_);

    // Only a click changes the address box; loading the check box does not.
    connect(proxy_, &QCheckBox::clicked, proxyAddress_, &QLineEdit::setEnabled);
}

ResultsList& MainWindow::List() {
    return *list_;
}

const QueryOptions& MainWindow::Options() const {
    return *options_;
}

ShellDialogs& MainWindow::Boxes() {
    return *setup_.dialogs;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    // The panel is pinned to the bottom at full width, and the list fills the space above it, 15
    // pixels short of the right edge and 10 above the panel. max(0) keeps the sizes from going
    // negative in a tiny window.
    const int panelTop = h - panel_->height();
    panel_->setGeometry(panel_->x(), panelTop, w, panel_->height());
    view_->setGeometry(view_->x(), view_->y(), std::max(0, w - 15), std::max(0, panelTop - view_->y() - 10));
    band_->resize(w, band_->height());
}

bool MainWindow::event(QEvent* event) {
    // Settings load at the first activation only; LoadSettings sets the flag itself.
    if (event->type() == QEvent::WindowActivate && !settingsLoaded_)
        LoadSettings();
    return QWidget::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // ending_ is already set when the tray's quit has saved and ended, so this keeps that work
    // from running twice.
    if (!ending_) {
        SaveBeforeEnding();
        EndProgram();
    }
    event->accept();
}

namespace {

const std::string& SectionName() {
    static const std::string name = Cp936("基本配置");
    return name;
}

const std::string& PagesKey() {
    static const std::string key = Cp936("查询页数");
    return key;
}

const std::string& IntervalKey() {
    static const std::string key = Cp936("访问间隔");
    return key;
}

} // namespace

void MainWindow::LoadSettings() {
    // Set before the store check, so a window without a store does not try again at each
    // activation.
    settingsLoaded_ = true;
    SettingsStore* store = setup_.settings;
    if (store == nullptr)
        return;
    store->SetSection(SectionName());
    // Each read falls back to the control's current text, so a missing key keeps the layout's
    // default.
    pages_->setText(ToQString(store->ReadText(PagesKey(), FromQString(pages_->text()))));
    interval_->setText(ToQString(store->ReadText(IntervalKey(), FromQString(interval_->text()))));
    for (const auto& box : savedBoxes_)
        store->ReadCheckBox(*box);
    proxyAddress_->setText(ToQString(store->ReadText("ip", FromQString(proxyAddress_->text()))));
}

bool MainWindow::SaveSettings() {
    // A window that was never activated has not shown the stored values:
    // writing its initial ones would overwrite them.
    if (!settingsLoaded_)
        LoadSettings();
    SettingsStore* store = setup_.settings;
    if (store == nullptr)
        return false;
    // A write error left over from earlier would otherwise fail this save too.
    store->ClearWriteError();
    store->BeginChanges(); // the panel is saved whole or not at all
    store->SetSection(SectionName());
    store->WriteText(PagesKey(), FromQString(pages_->text()));
    store->WriteText(IntervalKey(), FromQString(interval_->text()));
    for (const auto& box : savedBoxes_)
        store->WriteCheckBox(*box);
    store->WriteText("ip", FromQString(proxyAddress_->text()));
    return store->EndChanges();
}

void MainWindow::SaveSettingsCommand() {
    static const std::string done = Cp936("保存完毕！");
    static const std::string failed = Cp936("保存失败！配置文件无法写入，本次的设置没有保存。");
    if (SaveSettings())
        Boxes().ShowMessage(done);
    else
        Boxes().ShowMessage(failed, {}, MessageIcon::Warning);
}

void MainWindow::SaveBeforeEnding() {
    static const std::string failed = Cp936("配置保存失败！配置文件无法写入，本次的设置将会丢失。");
    // The list is kept first; a failed settings save only warns and does not stop the ending.
    KeepList();
    if (!SaveSettings())
        Boxes().ShowMessage(failed, {}, MessageIcon::Warning);
}

void MainWindow::ShowHelp() {
    static const std::string title = Cp936("疑点说明");
    TextDialogOptions options;
    options.title = title;
    ShowTextDialog(HelpText(setup_.deployment), options, this, nullptr, Boxes());
}

void MainWindow::OnListDoubleClicked() {
    SearchInBrowser(view_->SelectedRow());
}

void MainWindow::SearchInBrowser(int row) {
    // A row of -1 (a click outside any row) searches with an empty address.
    const std::string address = row >= 0 ? model_->CellText(row, kAddressColumn) : std::string();
    setup_.urlOpener->Open(BrowserSearchAddress(setup_.deployment.browserSearchHost, address));
}

void MainWindow::OnContextMenu(const QPoint& where) {
    const QModelIndex index = view_->indexAt(where);
    const int row = index.isValid() ? index.row() : -1;
    // A right click on a row outside the selection acts on that row alone.
    if (row >= 0 && !view_->selectionModel()->isRowSelected(row, QModelIndex()))
        list_->SelectRow(row);
    ResumePlan plan;
    // Worked out again at each opening, since the list and the run state change between clicks.
    resumeAction_->setVisible(PlanResumeAtRest(plan));
    rowMenu_->Open(row, view_->viewport()->mapToGlobal(where));
}

void MainWindow::AddRowCommand() {
    static const std::string title = Cp936("添加行");
    const std::optional<RowTexts> texts = Boxes().EditRow(title, {});
    // Nothing is added when both texts are blank; one of them may be blank.
    if (!texts || (TrimSpaces(texts->keywords).empty() && TrimSpaces(texts->address).empty()))
        return;
    const int row = model_->AppendRow();
    model_->SetCellText(row, kKeywordColumn, texts->keywords);
    model_->SetCellText(row, kAddressColumn, WithScheme(texts->address));
    list_->SelectRow(row);
    KeepList();
}

void MainWindow::EditRowCommand(int row) {
    static const std::string title = Cp936("编辑行");
    // Unlike adding, editing takes the texts as they come back, even blank ones.
    if (row < 0 || row >= model_->RowCount())
        return;
    const RowTexts start{model_->CellText(row, kKeywordColumn), model_->CellText(row, kAddressColumn)};
    const std::optional<RowTexts> texts = Boxes().EditRow(title, start);
    if (!texts)
        return;
    model_->SetCellText(row, kKeywordColumn, texts->keywords);
    model_->SetCellText(row, kAddressColumn, WithScheme(texts->address));
    KeepList();
}

void MainWindow::DeleteRowsCommand() {
    static const std::string question = Cp936("是否删除选中的行？");
    std::vector<int> rows = view_->SelectedRows();
    // Nothing happens with no selection or when the answer is no.
    if (rows.empty() || !Boxes().AskYesNo(question))
        return;
    model_->RemoveRows(std::move(rows));
    KeepList();
}

void MainWindow::ShowTrend(int row) {
    static const std::string unavailable = Cp936("历史记录不可用：");
    if (setup_.history == nullptr) {
        Boxes().ShowMessage(unavailable + setup_.historyProblem, {}, MessageIcon::Warning);
        return;
    }
    // The trend window is parented to this window and shows the row's keywords and address as the
    // cells hold them.
    auto* trend = new TrendWindow(*setup_.history, model_->CellText(row, kKeywordColumn),
                                  model_->CellText(row, kAddressColumn), this);
    trend->show();
}

void MainWindow::ShowHistory() {
    static const std::string unavailable = Cp936("历史记录不可用：");
    if (setup_.history == nullptr) {
        Boxes().ShowMessage(unavailable + setup_.historyProblem, {}, MessageIcon::Warning);
        return;
    }
    auto* history = new HistoryWindow(*setup_.history, Boxes(), this);
    history->show();
}

void MainWindow::RestoreKeptList() {
    if (setup_.history == nullptr)
        return;
    std::vector<HistoryStore::KeptRow> kept;
    std::string problem;
    if (!setup_.history->KeptList(kept, problem))
        return; // a list that cannot be read starts empty, as on a first start
    for (const auto& row : kept) {
        const int index = model_->AppendRow();
        model_->SetCellText(index, kKeywordColumn, row.keywords);
        model_->SetCellText(index, kAddressColumn, row.address);
        model_->SetCellText(index, kResultColumn, row.result);
    }
    // Called once, after every kept row is in.
    model_->AnnouncePendingRows();
}

void MainWindow::KeepList() {
    if (setup_.history == nullptr)
        return;
    // Only the keyword, address and result columns are kept; the change column is read again from
    // the history store.
    std::vector<HistoryStore::KeptRow> rows(static_cast<std::size_t>(model_->RowCount()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        rows[i] = {model_->CellText(row, kKeywordColumn), model_->CellText(row, kAddressColumn),
                   model_->CellText(row, kResultColumn)};
    }
    std::string problem;
    setup_.history->KeepList(rows, problem); // the next change tries again
}

void MainWindow::RefreshChanges() {
    if (setup_.historyPath.empty())
        return;
    // Each call takes a new number, and an answer carrying an older number is dropped. Calls 1 and
    // 2 in quick succession, for example, apply only the answer of read 2.
    const int reading = ++changeReading_;
    changeReader_.start([this, path = setup_.historyPath, reading] {
        std::vector<HistoryStore::Change> changes;
        std::string problem;
        // A connection of its own: SQLite connections stay on one thread.
        if (auto store = HistoryStore::Open(path, HistoryStore::Access::ReadOnly, problem))
            store->Changes(0, changes, problem);
        // A store that cannot be opened still posts an empty index, which clears the marks.
        auto index = std::make_shared<const ChangeIndex>(std::move(changes));
        QMetaObject::invokeMethod(
            this,
            [this, index = std::move(index), reading] {
                if (reading != changeReading_)
                    return;
                // Runs on the window's thread, because the answer was posted to this window.
                model_->SetChanges(index);
                emit changesShown();
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::OpenAddress(std::string_view address) {
    setup_.urlOpener->Open(address);
}

void MainWindow::OnTrayNotify(TrayClick click) {
    static const std::string question = Cp936("是否退出程序？");
    switch (click) {
    case TrayClick::Left:
        // A left click hides a shown window, and shows and raises a hidden one.
        setVisible(!isVisible());
        if (isVisible())
            BringToFront(*this);
        break;
    case TrayClick::Right:
        if (Boxes().AskYesNo(question)) {
            SaveBeforeEnding();
            EndProgram();
        }
        break;
    }
}

void MainWindow::EndProgram() {
    // Set first, so a close event arriving after this does not save again.
    ending_ = true;
    tray_->Remove();
    if (QtEventPump::InsideLongWork()) {
        // Work lies suspended beneath this handler and would carry on after
        // the window had gone: end here, the settings already on disk.
        if (setup_.settings != nullptr)
            setup_.settings->Close();
        // _Exit runs no destructors, so the settings are closed just before it.
        std::_Exit(0);
    }
    hide();
    // main connects this with a queued connection, so the quit comes after this handler has
    // returned.
    emit programEnds();
}

} // namespace lilan
