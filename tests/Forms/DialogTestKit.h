#pragma once

// Showing a dialog of the test's own and finding its controls by name.

#include <QTest>
#include <QWidget>

#include <memory>

namespace DialogKit {

// ADialog's window shown and active, as the user meets it.
template <typename T, typename... TArgs> std::unique_ptr<T> Show(TArgs &&...AArgs)
{
    auto dialog = std::make_unique<T>(nullptr, std::forward<TArgs>(AArgs)...);
    dialog->show();
    if (!QTest::qWaitForWindowActive(dialog.get()))
        qWarning("dialog not active");
    return dialog;
}

template <typename T = QWidget> T *Control(const QObject &AParent, const char *AName)
{
    auto *control = AParent.findChild<T *>(QLatin1String(AName));
    if (!control)
        qFatal("no control %s", AName);
    return control;
}

} // namespace DialogKit
