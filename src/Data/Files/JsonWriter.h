#pragma once

// Compact JSON text in a fixed member order with one of two escaping modes. Library
// writers neither keep member order nor offer the pure-ASCII document escaping.

#include <QString>
#include <QtGlobal>
#include <utility>

enum class TJsonEscape {
    Plain,   // only " \ / and \b \t \n \f \r are escaped; everything else as it is
    Document // additionally every other control and everything above U+007F as \uXXXX
};

class TJsonWriter
{
public:
    explicit TJsonWriter(TJsonEscape AMode) : FMode(AMode) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(const QString &AKey); // the next value belongs to this member
    void String(const QString &AValue);
    void Bool(bool AValue);
    void Integer(qint64 AValue);

    TJsonEscape Mode() const { return FMode; }
    const QString &Text() const { return FText; }
    // For output written in pieces: the text so far, which the writer forgets.
    QString TakeText() { return std::exchange(FText, QString()); }
    // The value of the last Key was written by the caller, straight to the output.
    void ValueWrittenElsewhere() { FNeedComma = true; }

    // Appends AValue, quoted and escaped in AMode, to AOut.
    static void AppendString(QString &AOut, const QString &AValue, TJsonEscape AMode);

private:
    void BeforeValue();

    TJsonEscape FMode;
    QString FText;
    bool FNeedComma = false;
};
