// The main window's controls: actions, menu, toolbar, start page, question tabs, icons.

#include "Forms/Main.h"

#include "Common/CommonUtils.h"
#include "Forms/MainTexts.h"
#include "Forms/QuestionTabBar.h"
#include "Forms/RecentFilesView.h"
#include "Forms/StartTile.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor AccentColor(0xFFEB5761);
const QColor ToolbarLineColor(0xFFD3D3D3);
const QColor DividerColor(0xFFDBDBDB);

constexpr int ToolbarHeight = 40;
constexpr int SpeedButtonSize = 36;
constexpr int GlyphSize = 24;

// A line of one colour; a width of 0 stretches it.
QWidget *CreateLine(QWidget *AParent, const char *AName, const QColor &AColor, int AWidth, int AHeight)
{
    auto *line = new QWidget(AParent);
    line->setObjectName(QLatin1String(AName));
    line->setFixedHeight(AHeight);
    if (AWidth > 0)
        line->setFixedWidth(AWidth);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AColor);
    line->setPalette(palette);
    line->setAutoFillBackground(true);
    return line;
}

QLabel *CreateAccentLabel(QWidget *AParent, const char *AName, const QString &AText)
{
    auto *label = new QLabel(AText, AParent);
    label->setObjectName(QLatin1String(AName));
    label->setFixedHeight(24);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AccentColor);
    label->setPalette(palette);
    return label;
}

QString StripAccessKey(QString AText)
{
    return AText.remove(QLatin1Char('&'));
}

} // namespace

QAction *TfmMain::CreateAction(const char *AName, const char *ACategory, const QString &ACaption,
                               const QKeySequence &AShortcut, THandler AHandler)
{
    auto *action = new QAction(ACaption, this);
    action->setObjectName(QLatin1String(AName));
    action->setProperty("category", QLatin1String(ACategory));
    action->setShortcut(AShortcut);
    action->setToolTip(StripAccessKey(ACaption));
    connect(action, &QAction::triggered, this, AHandler);
    addAction(action); // shortcuts work whether or not a menu shows the action
    return action;
}

void TfmMain::CreateActions()
{
    actNew = CreateAction("actNew", "File", QStringLiteral("&Новый"), QKeySequence(Qt::CTRL | Qt::Key_N),
                          &TfmMain::actNewExecute);
    actOpen = CreateAction("actOpen", "File", QStringLiteral("&Открыть"), QKeySequence(Qt::CTRL | Qt::Key_O),
                           &TfmMain::actOpenExecute);
    actSave = CreateAction("actSave", "File", QStringLiteral("&Сохранить"),
                           QKeySequence(Qt::CTRL | Qt::Key_S), &TfmMain::actSaveExecute);
    actSaveAs = CreateAction("actSaveAs", "File", QStringLiteral("Сохранить &как"),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &TfmMain::actSaveAsExecute);
    actPrint = CreateAction("actPrint", "File", QStringLiteral("Пе&чать"), QKeySequence(Qt::CTRL | Qt::Key_P),
                            &TfmMain::actPrintExecute);
    actProperties = CreateAction("actProperties", "File", QStringLiteral("С&ведения о тесте"),
                                 QKeySequence(Qt::CTRL | Qt::Key_I), &TfmMain::actPropertiesExecute);
    actExit = CreateAction("actExit", "File", QStringLiteral("&Выход"), QKeySequence(Qt::ALT | Qt::Key_F4),
                           &TfmMain::actExitExecute);
    actAddQuestion = CreateAction("actAddQuestion", "Edit", QStringLiteral("Добавить &вопрос"),
                                  QKeySequence(Qt::CTRL | Qt::Key_Q), &TfmMain::actAddQuestionExecute);
    actDublicateQuestion =
        CreateAction("actDublicateQuestion", "Edit", QStringLiteral("&Дублировать вопрос"),
                     QKeySequence(Qt::CTRL | Qt::Key_D), &TfmMain::actDublicateQuestionExecute);
    actDeleteQuestion =
        CreateAction("actDeleteQuestion", "Edit", QStringLiteral("&Удалить вопрос"),
                     QKeySequence(Qt::CTRL | Qt::Key_Delete), &TfmMain::actDeleteQuestionExecute);
    actCopy =
        CreateAction("actCopy", "Edit", QStringLiteral("&Копировать вопрос"), {}, &TfmMain::actCopyExecute);
    actCut = CreateAction("actCut", "Edit", QStringLiteral("&Вырезать вопрос"), {}, &TfmMain::actCutExecute);
    actPaste =
        CreateAction("actPaste", "Edit", QStringLiteral("Вс&тавить вопрос"), {}, &TfmMain::actPasteExecute);
    actAppend = CreateAction("actAppend", "Edit", QStringLiteral("При&соединить тест"), {},
                             &TfmMain::actAppendExecute);
    actExport = CreateAction("actExport", "Tools", QStringLiteral("&Экспорт в HTML"),
                             QKeySequence(Qt::CTRL | Qt::Key_E), &TfmMain::actExportExecute);
    actUpload = CreateAction("actUpload", "Tools", QStringLiteral("Загрузка на &сервер"),
                             QKeySequence(Qt::CTRL | Qt::Key_U), &TfmMain::actUploadExecute);
    actResults = CreateAction("actResults", "Tools", QStringLiteral("Ре&зультаты"),
                              QKeySequence(Qt::CTRL | Qt::Key_R), &TfmMain::actResultsExecute);
    actHelp = CreateAction("actHelp", "Help", QStringLiteral("По&мощь"), QKeySequence(Qt::Key_F1),
                           &TfmMain::actHelpExecute);
    actAbout =
        CreateAction("actAbout", "Help", QStringLiteral("О про&грамме"), {}, &TfmMain::actAboutExecute);
}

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
    miRecent = miFile->addMenu(MainTexts::RecentMenu);
    miRecent->setObjectName(QStringLiteral("miRecent"));
    addSeparator(miFile, "miSeparator1");
    miFile->addAction(actPrint);
    addSeparator(miFile, "miSeparator4");
    miFile->addAction(actProperties);
    addSeparator(miFile, "miSeparator2");
    miFile->addAction(actExit);

    QMenu *miEdit = addMenu("miEdit", QStringLiteral("П&равка"));
    miEdit->addActions({actAddQuestion, actDublicateQuestion, actDeleteQuestion});
    addSeparator(miEdit, "miSeparator5");
    miEdit->addActions({actCopy, actCut, actPaste});
    addSeparator(miEdit, "miSeparator6");
    miEdit->addAction(actAppend);

    QMenu *miTools = addMenu("miTools", QStringLiteral("&Инструменты"));
    miTools->addAction(actExport);
    addSeparator(miTools, "miSeparator3");
    miTools->addActions({actUpload, actResults});

    QMenu *miHelp = addMenu("miHelp", QStringLiteral("&Помощь"));
    miHelp->addActions({actHelp, actAbout});

    pmPopup = new QMenu(this);
    pmPopup->setObjectName(QStringLiteral("pmPopup"));
    pmPopup->addActions({actDublicateQuestion, actCopy, actCut, actDeleteQuestion});
}

QWidget *TfmMain::CreateClientArea()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("loClient"));
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateToolbar());
    layout->addWidget(CreateLine(client, "lnHorzLine", ToolbarLineColor, 0, 1));
    layout->addWidget(CreateStartPage(), 1);
    layout->addWidget(CreateTabs(), 1);
    return client;
}

QToolButton *TfmMain::CreateSpeedButton(QWidget *AParent, const char *AName, const QString &AHint,
                                        QAction *AAction)
{
    auto *button = new QToolButton(AParent);
    button->setObjectName(QLatin1String(AName));
    button->setFixedSize(SpeedButtonSize, SpeedButtonSize);
    button->setIconSize(QSize(GlyphSize, GlyphSize));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(AHint);
    // Not linked to the action: its enabled state is set beside the action's.
    connect(button, &QToolButton::clicked, AAction, &QAction::trigger);
    return button;
}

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
    const auto divider = [toolbar](const char *AName) {
        return CreateLine(toolbar, AName, DividerColor, 1, SpeedButtonSize);
    };

    add(2, sbNew = CreateSpeedButton(toolbar, "sbNew", QStringLiteral("Создать новый тест"), actNew));
    add(8, sbOpen = CreateSpeedButton(toolbar, "sbOpen", QStringLiteral("Открыть тест"), actOpen));
    add(8, sbSave = CreateSpeedButton(toolbar, "sbSave", QStringLiteral("Сохранить тест"), actSave));
    add(4, sbProperties =
               CreateSpeedButton(toolbar, "sbProperties", QStringLiteral("Сведения о тесте"), actProperties));
    add(4, divider("lnDivider1"));
    add(4, sbPrint = CreateSpeedButton(toolbar, "sbPrint", QStringLiteral("Печать теста"), actPrint));
    add(4, divider("lnDivider2"));
    add(4, sbCopy = CreateSpeedButton(toolbar, "sbCopy", QStringLiteral("Копировать вопрос"), actCopy));
    add(8, sbCut = CreateSpeedButton(toolbar, "sbCut", QStringLiteral("Вырезать вопрос"), actCut));
    add(8, sbPaste = CreateSpeedButton(toolbar, "sbPaste", QStringLiteral("Вставка вопроса"), actPaste));
    add(4, divider("lnDivider3"));
    add(4,
        sbExport = CreateSpeedButton(toolbar, "sbExport", QStringLiteral("Экспорт теста в HTML"), actExport));
    add(8, sbUpload =
               CreateSpeedButton(toolbar, "sbUpload", QStringLiteral("Загрузка теста на сервер"), actUpload));
    add(8, sbResults = CreateSpeedButton(
               toolbar, "sbResults", QStringLiteral("Просмотр результатов выполнения теста"), actResults));
    add(4, divider("lnDivider4"));
    add(4,
        sbHelp = CreateSpeedButton(toolbar, "sbHelp", QStringLiteral("Руководство пользователя"), actHelp));
    layout->addStretch(1);
    return toolbar;
}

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
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    column->addWidget(CreateAccentLabel(content, "lbStartCaption", MainTexts::StartCaption));
    column->addSpacing(4);

    auto *buttons = new QWidget(content);
    buttons->setObjectName(QStringLiteral("loStartButtons"));
    buttons->setFixedHeight(TStartTile::TileHeight);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    rctStartNew = new TStartTile(MainTexts::StartNewText, buttons);
    rctStartNew->setObjectName(QStringLiteral("rctStartNew"));
    rctStartOpen = new TStartTile(MainTexts::StartOpenText, buttons);
    rctStartOpen->setObjectName(QStringLiteral("rctStartOpen"));
    row->addWidget(rctStartNew);
    row->addStretch(1);
    row->addWidget(rctStartOpen);
    connect(rctStartNew, &TStartTile::clicked, actNew, &QAction::trigger);
    connect(rctStartOpen, &TStartTile::clicked, actOpen, &QAction::trigger);
    column->addWidget(buttons);

    auto *reopen = new QWidget(content);
    reopen->setObjectName(QStringLiteral("loStartReopen"));
    auto *reopenColumn = new QVBoxLayout(reopen);
    reopenColumn->setContentsMargins(0, 4, 0, 0);
    reopenColumn->setSpacing(0);
    reopenColumn->addWidget(CreateAccentLabel(reopen, "lbStartReopen", MainTexts::StartReopen));

    lvStartReopen = new QListView(reopen);
    lvStartReopen->setObjectName(QStringLiteral("lvStartReopen"));
    lvStartReopen->setFrameShape(QFrame::NoFrame);
    lvStartReopen->setFocusPolicy(Qt::NoFocus);
    lvStartReopen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvStartReopen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvStartReopen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvStartReopen->setSelectionMode(QAbstractItemView::SingleSelection);
    lvStartReopen->setUniformItemSizes(true);
    lvStartReopen->setMouseTracking(true);
    lvStartReopen->viewport()->setCursor(Qt::PointingHandCursor);
    FRecentModel = new TRecentFilesModel(*FSettings, lvStartReopen);
    lvStartReopen->setModel(FRecentModel);
    lvStartReopen->setItemDelegate(new TRecentFileDelegate(lvStartReopen));
    connect(lvStartReopen, &QListView::clicked, this, &TfmMain::StartReopenClick);
    auto *listBox = new QVBoxLayout();
    listBox->setContentsMargins(1, 0, 1, 1);
    listBox->addWidget(lvStartReopen);
    reopenColumn->addLayout(listBox, 1);
    column->addWidget(reopen, 1);
    return rctStartup;
}

QWidget *TfmMain::CreateTabs()
{
    tcTabs = new TQuestionTabWidget(this);
    tcTabs->setObjectName(QStringLiteral("tcTabs"));
    FTabBar = tcTabs->Bar();
    FTabBar->setIconSize(QSize(GlyphSize, GlyphSize));
    tiPlus = new QWidget(tcTabs);
    tiPlus->setObjectName(QStringLiteral("tiPlus"));
    tcTabs->addTab(tiPlus, QString());
    tcTabs->setTabToolTip(0, StripAccessKey(actAddQuestion->text()));
    connect(FTabBar, &TQuestionTabBar::PlusTabPressed, actAddQuestion, &QAction::trigger);
    connect(FTabBar, &TQuestionTabBar::QuestionTabMenuRequested, this, &TfmMain::pmPopupPopup);
    return tcTabs;
}

QImage TfmMain::LoadImage(const QString &AFamily) const
{
    QImage image;
    LoadBitmapFromResource(ScaledResourceName(AFamily, FScreenScaleForRes), &image);
    return image;
}

QIcon TfmMain::ToIcon(const QImage &AImage) const
{
    // The image carries its scale, so the pixmap paints at the nominal size.
    return AImage.isNull() ? QIcon() : QIcon(QPixmap::fromImage(AImage));
}

void TfmMain::LoadImages()
{
    FDelete = LoadImage(QStringLiteral("DELETE_24"));
    FPlus = LoadImage(QStringLiteral("PLUS_24"));
    FClear = LoadImage(QStringLiteral("CLEAR_24"));
    FImagesAdd = LoadImage(QStringLiteral("IMAGE_ADD_24"));
    FImagesDelete = LoadImage(QStringLiteral("IMAGE_DELETE_24"));
    FUpper = LoadImage(QStringLiteral("ARROW_UP_24"));
    FLower = LoadImage(QStringLiteral("ARROW_DOWN_24"));
    FQrSave = LoadImage(QStringLiteral("QR_SAVE_24"));
    FQrPrint = LoadImage(QStringLiteral("QR_PRINT_24"));
    FNoImage = LoadImage(QStringLiteral("NO_IMAGE"));
    FIcon = LoadImage(QStringLiteral("ICON_24"));
    FRecentIcon = LoadImage(QStringLiteral("ICON_16"));
    FCloseImage = LoadImage(QStringLiteral("CLOSE_8"));

    const std::pair<QToolButton *, const char *> glyphs[] = {
        {sbNew, "NEW_24"},     {sbOpen, "OPEN_24"},       {sbSave, "SAVE_24"},
        {sbPrint, "PRINT_24"}, {sbExport, "HTML_24"},     {sbUpload, "UPLOAD_24"},
        {sbHelp, "HELP_24"},   {sbResults, "RESULTS_24"}, {sbCopy, "COPY_24"},
        {sbCut, "CUT_24"},     {sbPaste, "PASTE_24"},     {sbProperties, "PROPERTIES_24"}};
    for (const auto &[button, family] : glyphs)
        button->setIcon(ToIcon(LoadImage(QLatin1String(family))));

    // An action is the menu item here, so its icon is the menu glyph.
    const std::pair<QAction *, const char *> menuGlyphs[] = {{actNew, "NEW_16"},
                                                             {actOpen, "OPEN_16"},
                                                             {actSave, "SAVE_16"},
                                                             {actSaveAs, "SAVE_AS_16"},
                                                             {actPrint, "PRINT_16"},
                                                             {actProperties, "PROPERTIES_16"},
                                                             {actExit, "EXIT_16"},
                                                             {actExport, "HTML_16"},
                                                             {actUpload, "UPLOAD_16"},
                                                             {actHelp, "HELP_16"},
                                                             {actAbout, "ABOUT_16"},
                                                             {actCopy, "COPY_16"},
                                                             {actCut, "CUT_16"},
                                                             {actPaste, "PASTE_16"},
                                                             {actAddQuestion, "PLUS_16"},
                                                             {actDeleteQuestion, "DELETE_16"},
                                                             {actDublicateQuestion, "DUBLICATE_16"},
                                                             {actResults, "RESULTS_16"},
                                                             {actAppend, "APPEND_16"}};
    for (const auto &[action, family] : menuGlyphs)
        action->setIcon(ToIcon(LoadImage(QLatin1String(family))));

    rctStartNew->SetImage(LoadImage(QStringLiteral("NEW_48")));
    rctStartOpen->SetImage(LoadImage(QStringLiteral("OPEN_48")));
    tcTabs->setTabIcon(tcTabs->indexOf(tiPlus), ToIcon(FPlus));
    FRecentModel->SetIcon(FIcon);
    setWindowIcon(ToIcon(FIcon));
}
