#pragma once

// The server settings dialog: the database address, its secret and the access-link prefix as the
// user's configuration file keeps them. Environment variables may override the file at run time;
// the dialog says which do, never what they hold.

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class TDatabaseSettings;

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
    void ShowSettings(const TDatabaseSettings &ASettings);
    // false after telling the user what is wrong with AEdit's value.
    bool Check(QLineEdit *AEdit, bool AValid, const QString &AMessage);
    void btnDefaultsClick();

    QLineEdit *edDatabaseUrl = nullptr;
    QLineEdit *edSecret = nullptr;
    QLineEdit *edLinkPrefix = nullptr;
    QLabel *lbEnvironment = nullptr;
    QPushButton *btnDefaults = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
