// The main window's controls: actions, menu, toolbar, start page, question tabs.

#include "Forms/Main.h"

#include "Common/CommonUtils.h"
#include "Common/Lines.h"
#include "Common/Palette.h"
#include "Forms/EditCommands.h"
#include "Forms/MainTexts.h"
#include "Forms/QuestionTabs.h"
#include "Forms/RecentFilesView.h"
#include "Frames/Editor.h"
#include "Widgets/Tile.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

constexpr int ToolbarHeight = 40;
constexpr int SpeedButtonSize = 36;
constexpr int GlyphSize = 24;
// Two tiles of 230 pixels in the 480-pixel start column leave 20 pixels for the row's spacing and
// the stretch between them.
constexpr int StartTileWidth = 230;
constexpr int StartTileHeight = 104;

// Makes a bold caption in the accent colour, 24 pixels high, for the headings of the start page.
QLabel *CreateAccentLabel(QWidget *AParent, const char *AName, const QString &AText)
{
    auto *label = new QLabel(AText, AParent);
    label->setObjectName(QLatin1String(AName));
    label->setFixedHeight(24);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::Accent);
    label->setPalette(palette);
    return label;
}

// Removes every '&' from a caption, so that "&Новый" gives the tooltip "Новый" without the
// access-key marker.
QString StripAccessKey(QString AText)
{
    return AText.remove(QLatin1Char('&'));
}

} // namespace

// Passes the image family and this window's scale suffix to LoadScaledBitmap, so every glyph and
// tile picture matches the screen the window is on.
QImage TfmMain::LoadImage(const QString &AFamily) const
{
    return LoadScaledBitmap(AFamily, ScaleSuffix(this));
}

// Makes one command of the window: the action is parented to the window so Qt deletes it, gets its
// object name and a "category" property, and takes its tooltip from the caption without the access
// key. An empty glyph name, as for Import, Export of questions, the two moves and Server settings,
// leaves the action without an icon.
QAction *TfmMain::CreateAction(const char *AName, const char *ACategory, const QString &ACaption,
                               const QKeySequence &AShortcut, const char *AGlyph, THandler AHandler)
{
    auto *action = new QAction(ACaption, this);
    action->setObjectName(QLatin1String(AName));
    action->setProperty("category", QLatin1String(ACategory));
    action->setShortcut(AShortcut);
    action->setToolTip(StripAccessKey(ACaption));
    // An action is the menu item here, so its icon is the menu glyph.
    if (*AGlyph)
        action->setIcon(IconFromImage(LoadImage(QLatin1String(AGlyph))));
    // The handler is a member function pointer taking no arguments, so the bool that triggered
    // carries is dropped.
    connect(action, &QAction::triggered, this, AHandler);
    addAction(action); // shortcuts work whether or not a menu shows the action
    return action;
}

// Must run before CreateMenu, CreateToolbar, CreateStartPage and CreateTabs: each of them uses the
// act* pointers set here, and CreateTabs even reads actAddQuestion's and actDeleteQuestion's
// tooltips.
void TfmMain::CreateActions()
{
    actNew = CreateAction("actNew", "File", QStringLiteral("&Новый"), QKeySequence(Qt::CTRL | Qt::Key_N),
                          "NEW_16", &TfmMain::actNewExecute);
    actOpen = CreateAction("actOpen", "File", QStringLiteral("&Открыть"), QKeySequence(Qt::CTRL | Qt::Key_O),
                           "OPEN_16", &TfmMain::actOpenExecute);
    actSave = CreateAction("actSave", "File", QStringLiteral("&Сохранить"),
                           QKeySequence(Qt::CTRL | Qt::Key_S), "SAVE_16", &TfmMain::actSaveExecute);
    actSaveAs = CreateAction("actSaveAs", "File", QStringLiteral("Сохранить &как"),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "SAVE_AS_16",
                             &TfmMain::actSaveAsExecute);
    // Import and the bank export have no shortcut and no glyph; they are reached from the File
    // menu only.
    actImport =
        CreateAction("actImport", "File", QStringLiteral("&Импорт…"), {}, "", &TfmMain::actImportExecute);
    actExportBank = CreateAction("actExportBank", "File", QStringLiteral("Экспорт &вопросов…"), {}, "",
                                 &TfmMain::actExportBankExecute);
    actPrint = CreateAction("actPrint", "File", QStringLiteral("Пе&чать"), QKeySequence(Qt::CTRL | Qt::Key_P),
                            "PRINT_16", &TfmMain::actPrintExecute);
    actProperties =
        CreateAction("actProperties", "File", QStringLiteral("С&ведения о тесте"),
                     QKeySequence(Qt::CTRL | Qt::Key_I), "PROPERTIES_16", &TfmMain::actPropertiesExecute);
    actExit = CreateAction("actExit", "File", QStringLiteral("&Выход"), QKeySequence(Qt::ALT | Qt::Key_F4),
                           "EXIT_16", &TfmMain::actExitExecute);
    actUndo = CreateAction("actUndo", "Edit", QStringLiteral("Отменить"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                           "UNDO_16", &TfmMain::actUndoExecute);
    actRedo = CreateAction("actRedo", "Edit", QStringLiteral("Повторить"), QKeySequence(Qt::CTRL | Qt::Key_Y),
                           "REDO_16", &TfmMain::actRedoExecute);
    // Replaces the single shortcut given at creation with two; the first, Ctrl+Y, stays the
    // primary one shown in the menu, and Ctrl+Shift+Z also works.
    actRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    actMoveLeft =
        CreateAction("actMoveLeft", "Edit", QStringLiteral("Переместить вопрос в&лево"),
                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp), "", &TfmMain::actMoveLeftExecute);
    actMoveRight = CreateAction("actMoveRight", "Edit", QStringLiteral("Переместить вопрос в&право"),
                                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown), "",
                                &TfmMain::actMoveRightExecute);
    actAddQuestion =
        CreateAction("actAddQuestion", "Edit", QStringLiteral("Добавить &вопрос"),
                     QKeySequence(Qt::CTRL | Qt::Key_Q), "PLUS_16", &TfmMain::actAddQuestionExecute);
    actDublicateQuestion = CreateAction("actDublicateQuestion", "Edit", QStringLiteral("&Дублировать вопрос"),
                                        QKeySequence(Qt::CTRL | Qt::Key_D), "DUBLICATE_16",
                                        &TfmMain::actDublicateQuestionExecute);
    actDeleteQuestion = CreateAction("actDeleteQuestion", "Edit", QStringLiteral("&Удалить вопрос"),
                                     QKeySequence(Qt::CTRL | Qt::Key_Delete), "DELETE_16",
                                     &TfmMain::actDeleteQuestionExecute);
    actCopy = CreateAction("actCopy", "Edit", QStringLiteral("&Копировать вопрос"), {}, "COPY_16",
                           &TfmMain::actCopyExecute);
    actCut = CreateAction("actCut", "Edit", QStringLiteral("&Вырезать вопрос"), {}, "CUT_16",
                          &TfmMain::actCutExecute);
    actPaste = CreateAction("actPaste", "Edit", QStringLiteral("Вс&тавить вопрос"), {}, "PASTE_16",
                            &TfmMain::actPasteExecute);
    actAppend = CreateAction("actAppend", "Edit", QStringLiteral("При&соединить тест"), {}, "APPEND_16",
                             &TfmMain::actAppendExecute);
    actExport = CreateAction("actExport", "Tools", QStringLiteral("&Экспорт в HTML"),
                             QKeySequence(Qt::CTRL | Qt::Key_E), "HTML_16", &TfmMain::actExportExecute);
    actUpload = CreateAction("actUpload", "Tools", QStringLiteral("Загрузка на &сервер"),
                             QKeySequence(Qt::CTRL | Qt::Key_U), "UPLOAD_16", &TfmMain::actUploadExecute);
    actResults = CreateAction("actResults", "Tools", QStringLiteral("Ре&зультаты"),
                              QKeySequence(Qt::CTRL | Qt::Key_R), "RESULTS_16", &TfmMain::actResultsExecute);
    // Where the database is: the upload and results windows need it, so it is always at hand.
    actServerSettings = CreateAction("actServerSettings", "Tools", QStringLiteral("&Настройки сервера…"), {}, "",
                                     &TfmMain::actServerSettingsExecute);
    actHelp = CreateAction("actHelp", "Help", QStringLiteral("По&мощь"), QKeySequence(Qt::Key_F1), "HELP_16",
                           &TfmMain::actHelpExecute);
    actAbout = CreateAction("actAbout", "Help", QStringLiteral("О про&грамме"), {}, "ABOUT_16",
                            &TfmMain::actAboutExecute);
}

// Builds the four menus from the actions made by CreateActions and the tab context menu; the same
// action objects appear in several places, so enabling or disabling one changes every place it
// appears.
void TfmMain::CreateMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("mmMenu"));
    const auto addMenu = [bar](const char *AName, const QString &ATitle) {
        QMenu *menu = bar->addMenu(ATitle);
        menu->setObjectName(QLatin1String(AName));
        return menu;
    };
    const auto addSeparator = [](QMenu *AMenu, const char *AName) {
        AMenu->addSeparator()->setObjectName(QLatin1String(AName));
    };

    QMenu *miFile = addMenu("miFile", QStringLiteral("&Файл"));
    miFile->addActions({actNew, actOpen, actSave, actSaveAs});
    // The Recent submenu is made empty here and kept in miRecent, so that its items can be filled
    // in later from the recent-files settings.
    miRecent = miFile->addMenu(MainTexts::RecentMenu);
    miRecent->setObjectName(QStringLiteral("miRecent"));
    addSeparator(miFile, "miSeparator8");
    miFile->addActions({actImport, actExportBank});
    addSeparator(miFile, "miSeparator1");
    miFile->addAction(actPrint);
    addSeparator(miFile, "miSeparator4");
    miFile->addAction(actProperties);
    addSeparator(miFile, "miSeparator2");
    miFile->addAction(actExit);

    QMenu *miEdit = addMenu("miEdit", QStringLiteral("П&равка"));
    miEdit->addActions({actUndo, actRedo});
    addSeparator(miEdit, "miSeparator9");
    miEdit->addActions({actAddQuestion, actDublicateQuestion, actDeleteQuestion});
    addSeparator(miEdit, "miSeparator10");
    miEdit->addActions({actMoveLeft, actMoveRight});
    addSeparator(miEdit, "miSeparator5");
    miEdit->addActions({actCopy, actCut, actPaste});
    addSeparator(miEdit, "miSeparator6");
    miEdit->addAction(actAppend);

    QMenu *miTools = addMenu("miTools", QStringLiteral("&Инструменты"));
    miTools->addAction(actExport);
    addSeparator(miTools, "miSeparator3");
    miTools->addActions({actUpload, actResults});
    addSeparator(miTools, "miSeparator7");
    miTools->addAction(actServerSettings);

    QMenu *miHelp = addMenu("miHelp", QStringLiteral("&Помощь"));
    miHelp->addActions({actHelp, actAbout});

    // The context menu of a question tab reuses the Edit actions, so it is enabled and disabled
    // together with them and runs the same handlers.
    pmPopup = new QMenu(this);
    pmPopup->setObjectName(QStringLiteral("pmPopup"));
    pmPopup->addActions({actDublicateQuestion, actCopy, actCut, actDeleteQuestion});
}

// Stacks toolbar, a one-pixel separator, the start page and the tabs top to bottom; the start page
// and the tabs both get stretch 1, and since the tabs start hidden, whichever of the two is
// visible takes the rest of the height.
QWidget *TfmMain::CreateClientArea()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("loClient"));
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateToolbar());
    QWidget *line = CreateLine(client, QStringLiteral("lnHorzLine"), Palette::Separator);
    line->setFixedHeight(1);
    layout->addWidget(line);
    layout->addWidget(CreateStartPage(), 1);
    layout->addWidget(CreateTabs(), 1);
    return client;
}

// Makes a flat 36-pixel toolbar button with a 24-pixel glyph and its own hint, tied to an action
// rather than made from it; it takes no keyboard focus, so the focus stays in the editor.
QToolButton *TfmMain::CreateSpeedButton(QWidget *AParent, const char *AName, const QString &AHint,
                                        const char *AGlyph, QAction *AAction)
{
    auto *button = new QToolButton(AParent);
    button->setObjectName(QLatin1String(AName));
    button->setFixedSize(SpeedButtonSize, SpeedButtonSize);
    button->setIconSize(QSize(GlyphSize, GlyphSize));
    button->setIcon(IconFromImage(LoadImage(QLatin1String(AGlyph))));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(AHint);
    // Not the action's own button, which would take the menu's glyph and caption; it follows
    // the action's enabled state and triggers it.
    button->setEnabled(AAction->isEnabled());
    connect(AAction, &QAction::enabledChanged, button, &QToolButton::setEnabled);
    connect(button, &QToolButton::clicked, AAction, &QAction::trigger);
    return button;
}

// Lays the speed buttons out left to right, each after its own left gap: sbNew starts at x = 2 and
// sbOpen at 2 + 36 + 8 = 46. The 40-pixel height is the 36-pixel button plus the layout's 2-pixel
// top and bottom margins.
QWidget *TfmMain::CreateToolbar()
{
    auto *toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("tbToolbar"));
    toolbar->setFixedHeight(ToolbarHeight);
    auto *layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(0);
    const auto add = [layout](int ALeftMargin, QWidget *AWidget) {
        layout->addSpacing(ALeftMargin);
        layout->addWidget(AWidget);
    };
    // Every button is made with the toolbar as its parent, so the toolbar owns it.
    const auto button = [this, toolbar](const char *AName, const QString &AHint, const char *AGlyph,
                                        QAction *AAction) {
        return CreateSpeedButton(toolbar, AName, AHint, AGlyph, AAction);
    };
    const auto divider = [toolbar](const char *AName) {
        QWidget *line = CreateLine(toolbar, QLatin1String(AName), Palette::Line);
        line->setFixedSize(1, SpeedButtonSize);
        return line;
    };

    add(2, button("sbNew", MainTexts::NewHint, "NEW_24", actNew));
    add(8, button("sbOpen", MainTexts::OpenHint, "OPEN_24", actOpen));
    add(8, button("sbSave", QStringLiteral("Сохранить тест"), "SAVE_24", actSave));
    add(4, button("sbProperties", QStringLiteral("Сведения о тесте"), "PROPERTIES_24", actProperties));
    add(4, divider("lnDivider1"));
    add(4, button("sbPrint", QStringLiteral("Печать теста"), "PRINT_24", actPrint));
    add(4, divider("lnDivider2"));
    add(4, button("sbUndo", QStringLiteral("Отменить последнее действие"), "UNDO_24", actUndo));
    add(8, button("sbRedo", QStringLiteral("Повторить отменённое действие"), "REDO_24", actRedo));
    add(4, divider("lnDivider5"));
    add(4, button("sbCopy", QStringLiteral("Копировать вопрос"), "COPY_24", actCopy));
    add(8, button("sbCut", QStringLiteral("Вырезать вопрос"), "CUT_24", actCut));
    add(8, button("sbPaste", QStringLiteral("Вставка вопроса"), "PASTE_24", actPaste));
    add(4, divider("lnDivider3"));
    add(4, button("sbExport", QStringLiteral("Экспорт теста в HTML"), "HTML_24", actExport));
    add(8, button("sbUpload", QStringLiteral("Загрузка теста на сервер"), "UPLOAD_24", actUpload));
    add(8, button("sbResults", QStringLiteral("Просмотр результатов выполнения теста"), "RESULTS_24",
                  actResults));
    add(4, divider("lnDivider4"));
    add(4, button("sbHelp", QStringLiteral("Руководство пользователя"), "HELP_24", actHelp));
    // The stretch after the last button keeps the group packed against the left edge as the window
    // widens.
    layout->addStretch(1);
    return toolbar;
}

// Builds the page shown until the first document: a white, self-filled background with a 480-pixel
// column kept centred by the equal stretches on both sides.
QWidget *TfmMain::CreateStartPage()
{
    rctStartup = new QWidget(this);
    rctStartup->setObjectName(QStringLiteral("rctStartup"));
    QPalette white = rctStartup->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    rctStartup->setPalette(white);
    rctStartup->setAutoFillBackground(true);

    auto *content = new QWidget(rctStartup);
    content->setObjectName(QStringLiteral("loStartContent"));
    content->setFixedWidth(480);
    auto *page = new QHBoxLayout(rctStartup);
    page->setContentsMargins(0, 0, 0, 0);
    page->addStretch(1);
    page->addWidget(content);
    page->addStretch(1);

    auto *column = new QVBoxLayout(content);
    // The column holds the caption, the row of two tiles and the recent-files list, which takes
    // the remaining height through its stretch of 1.
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    column->addWidget(CreateAccentLabel(content, "lbStartCaption", MainTexts::StartCaption));
    column->addSpacing(4);

    auto *buttons = new QWidget(content);
    buttons->setObjectName(QStringLiteral("loStartButtons"));
    buttons->setFixedHeight(StartTileHeight);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    // Light tiles with a thin border, filled while held; the keyboard reaches them with Tab only.
    const TTileLook look{.Stroke = Palette::Line, .HoverStroke = Palette::Line, .PressedFill = Palette::ActiveFill};
    // The lambda keeps a reference to look; that is only valid because the tiles are made inside
    // this function, while look still exists.
    const auto tile = [this, buttons, &look](const char *AName, const QString &AText, const QString &AHint,
                                             const char *AImage, QAction *AAction) {
        auto *startTile = new TTile(look, buttons);
        startTile->setObjectName(QLatin1String(AName));
        startTile->setFixedSize(StartTileWidth, StartTileHeight);
        startTile->setFocusPolicy(Qt::TabFocus);
        startTile->setText(AText);
        startTile->setToolTip(AHint);
        startTile->SetImage(LoadImage(QLatin1String(AImage)));
        // A tile only triggers the same action as the menu and toolbar, so New and Open follow one
        // path from every place they are started.
        connect(startTile, &TTile::clicked, AAction, &QAction::trigger);
        return startTile;
    };
    TTile *rctStartNew = tile("rctStartNew", MainTexts::StartNewText, MainTexts::NewHint, "NEW_48", actNew);
    TTile *rctStartOpen =
        tile("rctStartOpen", MainTexts::StartOpenText, MainTexts::OpenHint, "OPEN_48", actOpen);
    row->addWidget(rctStartNew);
    row->addStretch(1);
    row->addWidget(rctStartOpen);
    column->addWidget(buttons);

    auto *reopen = new QWidget(content);
    reopen->setObjectName(QStringLiteral("loStartReopen"));
    auto *reopenColumn = new QVBoxLayout(reopen);
    reopenColumn->setContentsMargins(0, 4, 0, 0);
    reopenColumn->setSpacing(0);
    reopenColumn->addWidget(CreateAccentLabel(reopen, "lbStartReopen", MainTexts::StartReopen));

    // The recent-files list has no scroll bars and does not allow editing; a single click opens
    // the clicked file through StartReopenClick, and the window filters its events.
    auto *lvStartReopen = new QListView(reopen);
    lvStartReopen->setObjectName(QStringLiteral("lvStartReopen"));
    lvStartReopen->setFrameShape(QFrame::NoFrame);
    lvStartReopen->setFocusPolicy(Qt::TabFocus); // arrows choose a file, Enter opens it
    lvStartReopen->installEventFilter(this);
    lvStartReopen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvStartReopen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvStartReopen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvStartReopen->setSelectionMode(QAbstractItemView::SingleSelection);
    lvStartReopen->setUniformItemSizes(true);
    lvStartReopen->setMouseTracking(true);
    lvStartReopen->viewport()->setCursor(Qt::PointingHandCursor);
    // The model reads *FSettings, so the settings must exist before CreateStartPage runs; the
    // model is parented to the list view, so the view owns it.
    FRecentModel = new TRecentFilesModel(*FSettings, lvStartReopen);
    FRecentModel->SetIcon(LoadImage(QStringLiteral("ICON_24")));
    lvStartReopen->setModel(FRecentModel);
    lvStartReopen->setItemDelegate(new TRecentFileDelegate(lvStartReopen));
    connect(lvStartReopen, &QListView::clicked, this, &TfmMain::StartReopenClick);
    // Tab goes from the New tile to the Open tile and then to the list, the only widgets on this
    // page that take focus.
    setTabOrder(rctStartNew, rctStartOpen);
    setTabOrder(rctStartOpen, lvStartReopen);
    auto *listBox = new QVBoxLayout();
    // The margins leave a one-pixel edge on the left, right and bottom of the list.
    listBox->setContentsMargins(1, 0, 1, 1);
    listBox->addWidget(lvStartReopen);
    reopenColumn->addLayout(listBox, 1);
    column->addWidget(reopen, 1);
    return rctStartup;
}

// Loads every picture the question tabs use at the window's scale and hands them to the tab widget
// in one look structure; the plus and close hints are copied from the actions, so they are the
// captions without the access key.
QWidget *TfmMain::CreateTabs()
{
    TQuestionTabsLook look;
    look.NoImage = LoadImage(QStringLiteral("NO_IMAGE"));
    look.ImageAdd = LoadImage(QStringLiteral("IMAGE_ADD_24"));
    look.ImageDelete = LoadImage(QStringLiteral("IMAGE_DELETE_24"));
    look.Plus = LoadImage(QStringLiteral("PLUS_24"));
    look.Clear = LoadImage(QStringLiteral("CLEAR_24"));
    look.Upper = LoadImage(QStringLiteral("ARROW_UP_24"));
    look.Lower = LoadImage(QStringLiteral("ARROW_DOWN_24"));
    look.Delete = LoadImage(QStringLiteral("DELETE_24"));
    look.Close = LoadImage(QStringLiteral("CLOSE_8"));
    look.PlusHint = actAddQuestion->toolTip();
    look.CloseHint = actDeleteQuestion->toolTip();

    tcTabs = new TQuestionTabWidget(look, this);
    tcTabs->setObjectName(QStringLiteral("tcTabs"));
    tcTabs->hide(); // until the first document
    // Every edit is a step of the history, and the history makes the unsaved mark.
    tcTabs->EditCallback = [this](int APosition, const TQuestionEdit &AEdit) {
        FHistory->push(EditCommands::QuestionEdit(tcTabs, APosition, AEdit));
    };
    // Each move reported by the tabs becomes one step of the history, so the move can be undone
    // like any other edit.
    connect(tcTabs, &TQuestionTabWidget::QuestionMoved, this, [this](int AFrom, int ATo) {
        FHistory->push(EditCommands::MoveQuestion(tcTabs, AFrom, ATo, true));
    });
    // A change of the current tab changes which question Undo, Redo and the moves act on, so their
    // state is refreshed.
    connect(tcTabs, &QTabWidget::currentChanged, this, &TfmMain::UpdateHistoryState);
    // Moving right depends on the tabs after the current one as well.
    connect(tcTabs, &TQuestionTabWidget::TabsChanged, this, &TfmMain::UpdateHistoryState);
    connect(tcTabs, &TQuestionTabWidget::ImageClicked, this, &TfmMain::ShowImage);
    // Closing a tab goes through DeleteQuestionWithRequest, the same path as the Delete question
    // command.
    connect(tcTabs, &TQuestionTabWidget::CloseRequested, this, &TfmMain::DeleteQuestionWithRequest);
    // The plus tab only triggers the Add question action, so adding a question works the same from
    // the tab, the menu and the shortcut.
    connect(tcTabs, &TQuestionTabWidget::PlusTabPressed, actAddQuestion, &QAction::trigger);
    connect(tcTabs, &TQuestionTabWidget::QuestionTabMenuRequested, this, &TfmMain::pmPopupPopup);
    return tcTabs;
}
