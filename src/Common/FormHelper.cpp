#include "FormHelper.h"

#include "CommonUtils.h"

#include <QWidget>

#include <cmath>

void SetFormMinSize(QWidget *AForm, int AWidth, int AHeight)
{
    if (!AForm)
        return;
    const float scale = CurrentScreenScale(AForm);
    AForm->setMinimumSize(static_cast<int>(std::lround(AWidth / scale)),
                          static_cast<int>(std::lround(AHeight / scale)));
}

void FixFormMinSize(QWidget *AForm)
{
    if (!AForm)
        return;
    const float scale = CurrentScreenScale(AForm);
    SetFormMinSize(AForm, static_cast<int>(std::lround(AForm->width() * scale)),
                   static_cast<int>(std::lround(AForm->height() * scale)));
}
