#pragma once

// The server settings dialog: the classroom server on this computer, with the network address its
// link goes to and the bound on attempts from one device, or the cloud database, with its address,
// its secret and the access-link prefix, as the user's configuration file keeps them. Environment
// variables may override the file at run time: such a field shows the value in force, read-only
// (the secret masked), and the file keeps its own; EXAMORA_DATABASE_URL also fixes the choice on
// the cloud database.

#include "Data/Cloud/DatabaseSettings.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TfmServerSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TfmServerSettings(QWidget *AOwner);

    // Names of the variables that now replace the file's values; empty when none does.
    static QStringList OverridingVariables();

protected:
    // OK: checks the values and writes them; a bad value or a failed write keeps the dialog open.
    void accept() override;

private:
    void CreateControls();
    QLayout *CreateClassroom();
    QLayout *CreateCloud();
    // The controls of the choice not taken are disabled.
    void KindChanged();
    // Fields that a variable overrides keep showing the variable's value.
    void ShowSettings(const TDatabaseSettings &ASettings);
    // The edit of AVariable's field.
    QLineEdit *FieldOf(const char *AVariable) const;
    // false after telling the user what is wrong with AEdit's value.
    bool Check(QLineEdit *AEdit, bool AValid, const QString &AMessage);
    void btnDefaultsClick();

    // What the configuration file holds: written back for the fields a variable overrides.
    const TDatabaseSettings FFileSettings;
    // This computer's network addresses when the dialog opened.
    const QStringList FAddresses;
    QRadioButton *rbClassroom = nullptr;
    QRadioButton *rbCloud = nullptr;
    QLabel *lbAddressTitle = nullptr;
    // The choice when there are several addresses, else the one address or the lack of any.
    QComboBox *cbAddress = nullptr;
    QLabel *lbAddress = nullptr;
    QLabel *lbAttemptsTitle = nullptr;
    // 0 shows as no bound.
    QSpinBox *sbAttempts = nullptr;
    QLineEdit *edDatabaseUrl = nullptr;
    QLineEdit *edSecret = nullptr;
    QLineEdit *edLinkPrefix = nullptr;
    // The cloud's labelled fields, whose label column the classroom's rows share.
    QFormLayout *loCloudFields = nullptr;
    QLabel *lbEnvironment = nullptr;
    QPushButton *btnDefaults = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
