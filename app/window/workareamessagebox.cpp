#include "workareamessagebox.h"

#include <QScreen>
#include <QStyle>

WorkAreaMessageBox::WorkAreaMessageBox(const QString &title, const QString &text, QWidget *owner)
    : QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner)
{
}

// The box takes its size from its text as it is shown, and only then can it be centred; it is not on
// the screen yet, so it appears in its place at once. The frame that a window manager adds later is
// not known yet, so the box's own area is what stands in the middle.
void WorkAreaMessageBox::showEvent(QShowEvent *event)
{
    QMessageBox::showEvent(event);
    const QWidget *owner = parentWidget();
    const QScreen *screen = owner != nullptr ? owner->screen() : this->screen();
    if (screen != nullptr)
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
}
