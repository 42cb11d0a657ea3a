#pragma once

// The editor's application object. No exception may cross Qt's event loop: one thrown by an
// event handler or a slot is caught here and shown in the "Ошибка" box, and the program goes on.

#include <QApplication>

class TExamoraApplication : public QApplication
{
    Q_OBJECT
public:
    TExamoraApplication(int &argc, char **argv);
    bool notify(QObject *AReceiver, QEvent *AEvent) override;

private:
    void ReportError(const QString &AMessage);

    bool FReporting = false;
};
