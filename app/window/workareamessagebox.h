#pragma once

#include <QMessageBox>

// A message box with an OK button and no icon, centred in the work area of the screen that shows
// its owner, once it has been sized to its text.
class WorkAreaMessageBox : public QMessageBox
{
    Q_OBJECT

public:
    WorkAreaMessageBox(const QString &title, const QString &text, QWidget *owner);

protected:
    void showEvent(QShowEvent *event) override;
};
