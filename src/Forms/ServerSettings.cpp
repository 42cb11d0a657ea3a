/*
 * Builds the server settings dialog, fills it from the configuration file and writes it back on
 * OK. The constructor reads the file's settings and this computer's network addresses once, and
 * keeps both for the dialog's lifetime. CreateControls builds both choices and aligns their label
 * columns, and ShowSettings fills the controls. accept checks the values, starts from the file's
 * settings and saves; a field an environment variable overrides writes the file's own value back.
 * The Defaults button only refills the controls, and nothing reaches the file before OK.
 */
#include "Forms/ServerSettings.h"

#include "Common/Dialogs.h"
#include "Common/Palette.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Cloud/NetworkAddresses.h"
#include "Data/State/Consts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The dialog's least width; the constructor takes the layout's minimum width instead when that is
// wider.
constexpr int ClientWidth = 520;
constexpr int Gap = 8;
// The fields of a choice sit under its radio button, past the button's mark.
constexpr int Indent = 24;

namespace Texts {
const QString Caption = QStringLiteral("Настройки сервера");
const QString Classroom = QStringLiteral("Сервер класса (этот компьютер)");
const QString Cloud = QStringLiteral("Облачная база данных");
const QString Address = QStringLiteral("Адрес в сети:");
const QString AutomaticAddress = QStringLiteral("Автоматически");
const QString NoNetwork = QStringLiteral("Компьютер не подключён к сети");
const QString Attempts = QStringLiteral("Попыток с одного устройства:");
const QString NoAttemptsBound = QStringLiteral("без ограничения");
const QString DatabaseUrl = QStringLiteral("Адрес базы данных:");
const QString Secret = QStringLiteral("Секретный ключ:");
const QString LinkPrefix = QStringLiteral("Префикс ссылки доступа:");
const QString Defaults = QStringLiteral("По умолчанию");
// %1 the variable's name, or the variables' names.
const QString EnvironmentOne = QStringLiteral("Переменная окружения %1 сейчас заменяет эти значения.");
const QString EnvironmentMany = QStringLiteral("Переменные окружения %1 сейчас заменяют эти значения.");

const QString BadDatabaseUrl =
    QStringLiteral("Адрес базы данных указан неверно. Нужен адрес https:// с именем сервера, "
                   "без параметров после «?»; http:// допускается только для этого компьютера "
                   "(localhost, 127.0.0.1, ::1).");
const QString NoSecret = QStringLiteral("Секретный ключ не указан.");
const QString BadLinkPrefix =
    QStringLiteral("Префикс ссылки доступа указан неверно. Нужен адрес https:// или http:// с "
                   "именем сервера, оканчивающийся знаком «/».");
// %1 the file.
const QString WriteFailed = QStringLiteral("Не удалось записать настройки сервера в файл «%1».");
} // namespace Texts

// The order matters: FieldOf maps the first name to the database address field, the second to the
// secret field and any other name to the link prefix field.
const char *const EnvironmentVariables[] = {"EXAMORA_DATABASE_URL", "EXAMORA_DATABASE_SECRET",
                                            "EXAMORA_LINK_PREFIX"};

QLineEdit *CreateEdit(QWidget *AParent, const char *AName)
{
    auto *edit = new QLineEdit(AParent);
    edit->setObjectName(QLatin1String(AName));
    return edit;
}

QPushButton *CreateButton(QWidget *AParent, const char *AName, const QString &AText)
{
    auto *button = new QPushButton(AText, AParent);
    button->setObjectName(QLatin1String(AName));
    // Only btnOk, made default explicitly, answers Enter; an auto-default button would become the
    // default while it has focus.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// FFileSettings and FAddresses are fixed here, so a network change while the dialog is open is not
// seen.
TfmServerSettings::TfmServerSettings(QWidget *AOwner)
    : QDialog(AOwner), FFileSettings(TDatabaseSettings::LoadFromFile()),
      FAddresses(NetworkAddresses::Candidates())
{
    setObjectName(QStringLiteral("fmServerSettings"));
    setWindowTitle(Texts::Caption);
    CreateControls();
    ShowSettings(FFileSettings);

    const QStringList variables = OverridingVariables();
    // One overriding variable takes the singular text; two give the plural text with their names
    // joined, as "A, B".
    lbEnvironment->setText((variables.size() == 1 ? Texts::EnvironmentOne : Texts::EnvironmentMany)
                               .arg(variables.join(QStringLiteral(", "))));
    lbEnvironment->setVisible(!variables.isEmpty());

    // The wrapped note decides the height at this width.
    QLayout *root = layout();
    const int width = qMax(ClientWidth, root->minimumSize().width());
    // The fixed size keeps the user from resizing. With the word-wrapped note the layout answers
    // heightForWidth, so the height fits the chosen width; otherwise the size hint's height is
    // used.
    setFixedSize(width, root->hasHeightForWidth() ? root->heightForWidth(width) : root->sizeHint().height());
    btnOk->setFocus();
}

QStringList TfmServerSettings::OverridingVariables()
{
    // An empty variable overrides nothing (TDatabaseSettings::Load).
    QStringList names;
    // Names come out in the order of EnvironmentVariables.
    for (const char *name : EnvironmentVariables)
        if (!qEnvironmentVariableIsEmpty(name))
            names << QLatin1String(name);
    return names;
}

QLayout *TfmServerSettings::CreateClassroom()
{
    rbClassroom = new QRadioButton(Texts::Classroom, this);
    rbClassroom->setObjectName(QStringLiteral("rbClassroom"));
    lbAddressTitle = new QLabel(Texts::Address, this);
    lbAddressTitle->setObjectName(QStringLiteral("lbAddressTitle"));
    cbAddress = new QComboBox(this);
    cbAddress->setObjectName(QStringLiteral("cbAddress"));
    // Index 0 is the automatic choice, so the address at FAddresses position i sits at combo index
    // i + 1; ShowSettings and accept both rely on this offset.
    cbAddress->addItem(Texts::AutomaticAddress);
    cbAddress->addItems(FAddresses);
    lbAddress = new QLabel(FAddresses.isEmpty() ? Texts::NoNetwork : FAddresses.value(0), this);
    lbAddress->setObjectName(QStringLiteral("lbAddress"));
    lbAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A choice only where there is one to make.
    const bool several = FAddresses.size() > 1;
    cbAddress->setVisible(several);
    lbAddress->setVisible(!several);
    // The title's buddy is whichever widget is actually shown.
    lbAddressTitle->setBuddy(several ? static_cast<QWidget *>(cbAddress) : lbAddress);

    auto *address = new QHBoxLayout;
    address->setContentsMargins(Indent, 0, 0, 0);
    address->setSpacing(Gap);
    address->addWidget(lbAddressTitle);
    address->addWidget(several ? static_cast<QWidget *>(cbAddress) : lbAddress, 1);
    lbAttemptsTitle = new QLabel(Texts::Attempts, this);
    lbAttemptsTitle->setObjectName(QStringLiteral("lbAttemptsTitle"));
    sbAttempts = new QSpinBox(this);
    sbAttempts->setObjectName(QStringLiteral("sbAttempts"));
    sbAttempts->setRange(0, MaxClassroomAttempts);
    // QSpinBox shows the special text at its minimum, 0.
    sbAttempts->setSpecialValueText(Texts::NoAttemptsBound);
    lbAttemptsTitle->setBuddy(sbAttempts);
    auto *attempts = new QHBoxLayout;
    attempts->setContentsMargins(Indent, 0, 0, 0);
    attempts->setSpacing(Gap);
    attempts->addWidget(lbAttemptsTitle);
    attempts->addWidget(sbAttempts);
    attempts->addStretch(1);

    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Gap);
    layout->addWidget(rbClassroom);
    layout->addLayout(address);
    layout->addLayout(attempts);
    return layout;
}

QLayout *TfmServerSettings::CreateCloud()
{
    rbCloud = new QRadioButton(Texts::Cloud, this);
    rbCloud->setObjectName(QStringLiteral("rbCloud"));
    edDatabaseUrl = CreateEdit(this, "edDatabaseUrl");
    edSecret = CreateEdit(this, "edSecret");
    // Masked, with no way to reveal it: the secret is never shown on screen.
    edSecret->setEchoMode(QLineEdit::Password);
    edLinkPrefix = CreateEdit(this, "edLinkPrefix");

    auto *fields = new QFormLayout;
    // Kept so that CreateControls can reach the row labels through labelForField.
    loCloudFields = fields;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(Gap);
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fields->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fields->addRow(Texts::DatabaseUrl, edDatabaseUrl);
    fields->addRow(Texts::Secret, edSecret);
    fields->addRow(Texts::LinkPrefix, edLinkPrefix);

    auto *indented = new QHBoxLayout;
    indented->setContentsMargins(Indent, 0, 0, 0);
    indented->addLayout(fields);
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Gap);
    layout->addWidget(rbCloud);
    layout->addLayout(indented);
    return layout;
}

void TfmServerSettings::CreateControls()
{
    QLayout *classroom = CreateClassroom();
    QLayout *cloud = CreateCloud();
    // The address sits in the column of the cloud's fields.
    int labels = lbAddressTitle->sizeHint().width();
    // All texts are measured with the address title's font metrics. For example, if the widest
    // text measures 190 px and the address title's hint 150, every one of the five labels gets a
    // minimum width of 190.
    for (const QString &text : {Texts::DatabaseUrl, Texts::Secret, Texts::LinkPrefix, Texts::Attempts})
        labels = qMax(labels, lbAddressTitle->fontMetrics().horizontalAdvance(text));
    lbAddressTitle->setMinimumWidth(labels);
    lbAttemptsTitle->setMinimumWidth(labels);
    for (QLineEdit *edit : {edDatabaseUrl, edSecret, edLinkPrefix})
        if (QWidget *label = loCloudFields->labelForField(edit))
            label->setMinimumWidth(labels);
    // The group makes the two radio buttons exclusive: checking one unchecks the other.
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(rbClassroom);
    kinds->addButton(rbCloud);

    lbEnvironment = new QLabel(this);
    lbEnvironment->setObjectName(QStringLiteral("lbEnvironment"));
    lbEnvironment->setWordWrap(true);
    QPalette palette = lbEnvironment->palette();
    palette.setColor(QPalette::WindowText, Palette::SecondaryText);
    lbEnvironment->setPalette(palette);

    btnDefaults = CreateButton(this, "btnDefaults", Texts::Defaults);
    btnOk = CreateButton(this, "btnOk", Consts::ButtonOk);
    btnOk->setDefault(true);
    btnCancel = CreateButton(this, "btnCancel", Consts::ButtonCancel);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Gap);
    buttons->addWidget(btnDefaults);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(Gap, Gap, Gap, Gap);
    root->setSpacing(Gap);
    root->addLayout(classroom);
    root->addSpacing(Gap);
    root->addLayout(cloud);
    root->addWidget(lbEnvironment);
    root->addSpacing(Gap);
    root->addLayout(buttons);

    // Because the buttons are exclusive, rbClassroom toggles on every change of kind, so this one
    // connection covers both directions.
    connect(rbClassroom, &QRadioButton::toggled, this, &TfmServerSettings::KindChanged);
    connect(btnDefaults, &QPushButton::clicked, this, &TfmServerSettings::btnDefaultsClick);
    connect(btnOk, &QPushButton::clicked, this, &TfmServerSettings::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfmServerSettings::reject);
}

QLineEdit *TfmServerSettings::FieldOf(const char *AVariable) const
{
    const QLatin1String name(AVariable);
    if (name == QLatin1String(EnvironmentVariables[0]))
        return edDatabaseUrl;
    // Callers pass only names taken from OverridingVariables.
    return name == QLatin1String(EnvironmentVariables[1]) ? edSecret : edLinkPrefix;
}

void TfmServerSettings::KindChanged()
{
    const bool classroom = rbClassroom->isChecked();
    for (QWidget *control : {static_cast<QWidget *>(lbAddressTitle), static_cast<QWidget *>(cbAddress),
                             static_cast<QWidget *>(lbAddress), static_cast<QWidget *>(lbAttemptsTitle),
                             static_cast<QWidget *>(sbAttempts)})
        control->setEnabled(classroom);
    for (QLineEdit *edit : {edDatabaseUrl, edSecret, edLinkPrefix})
        edit->setEnabled(!classroom);
}

void TfmServerSettings::ShowSettings(const TDatabaseSettings &ASettings)
{
    // The variable's database is in force whatever the file chooses; the choice is not the
    // user's to change then.
    const bool forced = TDatabaseSettings::CloudForcedByEnvironment();
    (forced || !ASettings.IsClassroom() ? rbCloud : rbClassroom)->setChecked(true);
    rbClassroom->setEnabled(!forced);
    rbCloud->setEnabled(!forced);
    // indexOf gives -1 for an empty address or one not among the candidates, which lands on 0, the
    // automatic entry; an address equal to the second candidate lands on index 2.
    cbAddress->setCurrentIndex(int(FAddresses.indexOf(ASettings.ClassroomAddress())) + 1);
    sbAttempts->setValue(ASettings.ClassroomAttempts());
    // Called directly because setChecked emits toggled only when the state changes, for example
    // not when the button was already checked.
    KindChanged();
    edDatabaseUrl->setText(ASettings.DatabaseUrl());
    edSecret->setText(ASettings.Secret());
    edLinkPrefix->setText(ASettings.LinkPrefix());
    // What is in force: a variable's value wins over the file's and cannot be edited here.
    for (const QString &variable : OverridingVariables()) {
        QLineEdit *edit = FieldOf(qPrintable(variable));
        edit->setText(qEnvironmentVariable(qPrintable(variable)));
        edit->setReadOnly(true);
        // On the dialog's own background, so that it does not look like a field to type in.
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        edit->setPalette(palette);
    }
    // A long value shows its beginning, where an address is read from.
    for (QLineEdit *edit : {edDatabaseUrl, edSecret, edLinkPrefix})
        edit->setCursorPosition(0);
}

bool TfmServerSettings::Check(QLineEdit *AEdit, bool AValid, const QString &AMessage)
{
    if (AValid)
        return true;
    Dialogs::ShowError(this, AMessage);
    // Focus and selection put the user on the bad value, ready to type over it.
    AEdit->setFocus();
    AEdit->selectAll();
    return false;
}

void TfmServerSettings::accept()
{
    // Blanks around a pasted address are no part of it. A field a variable overrides is not the
    // user's to change: the file keeps its own value there.
    const QString url =
        edDatabaseUrl->isReadOnly() ? FFileSettings.DatabaseUrl() : edDatabaseUrl->text().trimmed();
    // The secret is kept with its blanks; only its emptiness after trimming is checked, so "  " is
    // refused.
    const QString secret = edSecret->isReadOnly() ? FFileSettings.Secret() : edSecret->text();
    const QString prefix =
        edLinkPrefix->isReadOnly() ? FFileSettings.LinkPrefix() : edLinkPrefix->text().trimmed();
    // The cloud fields are the user's to fix only while the cloud is chosen.
    const bool unused = rbClassroom->isChecked();
    // The checks run in field order and stop at the first failure, so one message shows and focus
    // goes to the first bad field.
    if (!Check(edDatabaseUrl,
               unused || edDatabaseUrl->isReadOnly() || TDatabaseSettings::IsValidDatabaseUrl(url),
               Texts::BadDatabaseUrl) ||
        !Check(edSecret, unused || edSecret->isReadOnly() || !secret.trimmed().isEmpty(), Texts::NoSecret) ||
        !Check(edLinkPrefix,
               unused || edLinkPrefix->isReadOnly() || TDatabaseSettings::IsValidLinkPrefix(prefix),
               Texts::BadLinkPrefix))
        return;
    // Starting from the file's settings keeps every value this dialog does not set.
    TDatabaseSettings settings = FFileSettings;
    // The cloud values are written even while the classroom server is chosen, since they are kept
    // for a later switch.
    settings.SetCloud(url, secret, prefix);
    // A choice fixed by the environment leaves the file's own.
    if (rbCloud->isEnabled())
        settings.SetKind(rbCloud->isChecked() ? TServerKind::Cloud : TServerKind::Classroom);
    // The address is the user's choice only where the dialog offers one: a chosen address that is
    // away now (the laptop out of the school's network) is kept for its return.
    if (!cbAddress->isHidden())
        settings.SetClassroomAddress(cbAddress->currentIndex() > 0 ? cbAddress->currentText() : QString());
    // The bound is written whichever kind is chosen.
    settings.SetClassroomAttempts(sbAttempts->value());
    // On a failed write the dialog stays open with the user's values.
    if (!TDatabaseSettings::SaveToFile(settings)) {
        Dialogs::ShowError(this,
                           Texts::WriteFailed.arg(QDir::toNativeSeparators(TDatabaseSettings::FileName())));
        return;
    }
    QDialog::accept();
}

void TfmServerSettings::btnDefaultsClick()
{
    // Only the controls change; the file is written when OK is pressed.
    ShowSettings(TDatabaseSettings::Defaults());
}
