#pragma once

// Takers' results of a test, read from the database's answer or from a results file.
// Reading throws EDataError where the format says a read fails.

#include "Data/Model/OwningList.h"

#include <QString>
#include <memory>

class TTestResult
{
public:
    TTestResult() = default;
    // From a result object's JSON text; throws EDataError.
    explicit TTestResult(const QString &AJsonData);

    void Clear();
    void Assign(const TTestResult &ATestResult);
    void ParseFromString(const QString &AData); // throws EDataError
    QString ToString() const;                   // plain mode

    bool Active() const { return FActive; }
    void SetActive(bool AValue) { FActive = AValue; }
    QString Device() const { return FDevice; }
    void SetDevice(const QString &AValue) { FDevice = AValue; }
    QString DeviceID() const { return FDeviceID; }
    void SetDeviceID(const QString &AValue) { FDeviceID = AValue; }
    QString Name() const { return FName; }
    void SetName(const QString &AValue) { FName = AValue; }
    QString Surname() const { return FSurname; }
    void SetSurname(const QString &AValue) { FSurname = AValue; }
    QString Group() const { return FGroup; }
    void SetGroup(const QString &AValue) { FGroup = AValue; }
    double Started() const { return FStarted; }
    void SetStarted(double AValue) { FStarted = AValue; }
    double Ended() const { return FEnded; }
    void SetEnded(double AValue) { FEnded = AValue; }
    int Mark() const { return FMark; }
    void SetMark(int AValue) { FMark = AValue; }
    QString TestID() const { return FTestID; }
    void SetTestID(const QString &AValue) { FTestID = AValue; }
    bool Switched() const { return FSwitched; }
    void SetSwitched(bool AValue) { FSwitched = AValue; }
    bool Aborted() const { return FAborted; }
    void SetAborted(bool AValue) { FAborted = AValue; }
    QString ID() const { return FID; }
    void SetID(const QString &AValue) { FID = AValue; }

private:
    bool FActive = false;
    QString FDevice;
    QString FDeviceID;
    QString FName;
    QString FSurname;
    QString FGroup;
    double FStarted = 0;
    double FEnded = 0;
    int FMark = -1;
    QString FTestID;
    bool FSwitched = false;
    bool FAborted = false;
    QString FID;
};

class TTestResults : public TOwningList<TTestResult>
{
public:
    void ParseFromData(const QString &AData); // throws EDataError
    void Assign(const TTestResults &ATestResults);
    QString ToString() const;
    // false on any failure, with the reason in Russian in *AReason when given.
    bool SaveToFile(const QString &AFileName, QString *AReason = nullptr) const;
    // Missing file: nothing. Errors throw EDataError, also for a folder or a pipe, a file over
    // 256 MB and one that is no JSON object.
    void LoadFromFile(const QString &AFileName);
};
