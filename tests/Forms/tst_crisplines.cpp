// Every box outline and framed text box of the windows is drawn whole at the usual screen
// scales: at 1.5 a line along an edge that falls between pixels used to vanish.

#include "Common/HtmlView.h"
#include "Common/Palette.h"
#include "Data/Model/Testing.h"
#include "Forms/PrintOrExport.h"
#include "Forms/Properties.h"
#include "Frames/Editor.h"
#include "WebEngineTest.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

#include <cmath>
#include <cstdio>

namespace {

// An outline to check and the colour it is drawn in.
struct TOutline
{
    const char *Name;
    QColor Colour;
};

const TOutline EditorOutlines[] = {
    {"rctQuestion", Palette::Line},          {"rctQuestionField", Palette::FieldLine},
    {"rctImage", Palette::Line},             {"rctImageFrame", Palette::Line},
    {"rctAnswersList", Palette::FieldLine},
};
const TOutline PrintOutlines[] = {
    {"rctExportSettings", Palette::Line},
    {"rctTestHeaderField", Palette::FieldLine},
    {"rctPreview", Palette::Line},
};
const TOutline PropertiesOutlines[] = {
    {"rctProperties", Palette::Line},
    {"rctTestHeaderField", Palette::FieldLine},
    {"rctQR", Palette::Line},
};

// What is wrong with the four edges of AOutline in AShot (device pixels of AWindow); empty when
// each edge is a whole line of its colour.
QString EdgeFaults(const QImage &AShot, const QWidget *AWindow, const QWidget *AOutline, const QColor &AColour)
{
    const qreal ratio = AShot.devicePixelRatio();
    const QRectF device(QPointF(AOutline->mapTo(AWindow, QPoint(0, 0))) * ratio, QSizeF(AOutline->size()) * ratio);
    const int left = int(std::ceil(device.left() - 1e-6)), top = int(std::ceil(device.top() - 1e-6));
    const int right = int(std::floor(device.right() + 1e-6)) - 1, bottom = int(std::floor(device.bottom() + 1e-6)) - 1;
    QStringList faults;
    const auto check = [&](const char *AEdge, int AX0, int AY0, int AX1, int AY1) {
        int wrong = 0;
        for (int x = AX0, y = AY0; x <= AX1 && y <= AY1; x += AX0 == AX1 ? 0 : 1, y += AY0 == AY1 ? 0 : 1)
            wrong += AShot.pixelColor(x, y).rgb() != AColour.rgb();
        if (wrong)
            faults << QStringLiteral("%1 %2: %3 pixels").arg(AOutline->objectName(), QLatin1String(AEdge)).arg(wrong);
    };
    // The corners may touch a neighbour's line; the edges between them must be whole.
    check("top", left + 2, top, right - 2, top);
    check("bottom", left + 2, bottom, right - 2, bottom);
    check("left", left, top + 2, left, bottom - 2);
    check("right", right, top + 2, right, bottom - 2);
    return faults.join(u"; ");
}

// The faults of AOutlines in AWindow as it is on screen now.
template <size_t N> QStringList WindowFaults(QWidget &AWindow, const TOutline (&AOutlines)[N])
{
    if (!QTest::qWaitForWindowExposed(&AWindow))
        return {QStringLiteral("%1 not shown").arg(AWindow.objectName())};
    const QImage shot = AWindow.grab().toImage();
    QStringList faults;
    for (const TOutline &outline : AOutlines) {
        const QWidget *widget = AWindow.findChild<QWidget *>(QLatin1String(outline.Name));
        if (!widget)
            faults << QStringLiteral("%1 missing").arg(QLatin1String(outline.Name));
        else if (const QString fault = EdgeFaults(shot, &AWindow, widget, outline.Colour); !fault.isEmpty())
            faults << AWindow.objectName() + QStringLiteral(": ") + fault;
    }
    return faults;
}

int ReportLines(int argc, char **argv)
{
    PrepareHtmlEngine();
    QApplication app(argc, argv);
    QStringList faults;

    TfrEditorFrame frame;
    frame.setObjectName(QStringLiteral("frEditor"));
    frame.resize(720, 420);
    frame.ShowFrame();
    frame.AddAnswer(QStringLiteral("да"), true);
    frame.AddAnswer(QStringLiteral("нет"), false);
    faults << WindowFaults(frame, EditorOutlines);

    TTest test;
    test.SetTitle(QStringLiteral("Контрольная"));
    test.SetID(QStringLiteral("-NkQabc"));
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(QStringLiteral("Вопрос"));
    question->Answers().Add(std::make_unique<TAnswer>(QStringLiteral("да"), true));
    test.Add(std::move(question));
    for (const TDialogMode mode : {TDialogMode::Print, TDialogMode::Export}) {
        TfmPrintOrExport dialog(nullptr, test, mode);
        dialog.show();
        faults << WindowFaults(dialog, PrintOutlines);
    }
    TfmProperties properties(nullptr, test);
    properties.show();
    faults << WindowFaults(properties, PropertiesOutlines);

    std::printf("%s\n", faults.isEmpty() ? "whole" : qPrintable(faults.join(u"; ")));
    return 0;
}

} // namespace

class TestCrispLines : public QObject
{
    Q_OBJECT

private slots:
    void outlinesAreWhole_data()
    {
        QTest::addColumn<QString>("scale");
        for (const char *scale : {"1", "1.25", "1.5", "1.75", "2"})
            QTest::newRow(scale) << QString::fromLatin1(scale);
    }

    void outlinesAreWhole()
    {
        QFETCH(QString, scale);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--report-lines")});
        QVERIFY(child.waitForFinished(180000)); // the windows' HTML engine starts in the child
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), QStringLiteral("whole"));
    }
};

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--report-lines") == 0)
        return ReportLines(argc, argv);
    QApplication app(argc, argv);
    TestCrispLines test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crisplines.moc"
