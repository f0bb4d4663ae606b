#pragma once

#include <QWidget>
#include <QtGlobal>

// The control of form with this designer name; a test cannot go on without it.
template <typename T> T *FormControl(const QWidget &form, const char *name)
{
    T *found = form.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("the window has no control %s", name);
    return found;
}
